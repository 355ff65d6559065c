/*
 * Checks the dialogs used when nobody is there to answer. Creating a HeadlessDialogs object makes
 * it the current provider, and destroying it brings the previous one back. In between,
 * MessageDialog and InputDialog return at once with a cancelling answer and send their text to the
 * output function given to the constructor. Messages also reach the log, which the test captures
 * by swapping the log sink.
 */
#include "base/core/HeadlessDialogs.h"
#include "base/core/Log.h"

// Qt
#include <QtTest>

class TestHeadlessDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Every message goes to the output and the log and takes the Esc key's answer.
    void messagesAreWrittenAndAnsweredAsByEsc_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("logKind");
        QTest::newRow("error") << int(MsgKind::Error) << int(mbOk) << int(mbOk)
                               << int(LogKind::Error);
        // The answer depends on the buttons offered: Cancel if it is there, otherwise No, and OK
        // when it stands alone.
        QTest::newRow("question with Storno")
            << int(MsgKind::Confirmation) << int(mbYes | mbNo | mbCancel) << int(mbCancel)
            << int(LogKind::Info);
        QTest::newRow("yes or no")
            << int(MsgKind::Confirmation) << int(mbYes | mbNo) << int(mbNo) << int(LogKind::Info);
        // The log is given a warning as an error; questions arrive there as information.
        QTest::newRow("warning") << int(MsgKind::Warning) << int(mbOk) << int(mbOk)
                                 << int(LogKind::Error);
    }
    void messagesAreWrittenAndAnsweredAsByEsc()
    {
        QFETCH(int, kind);
        QFETCH(int, buttons);
        QFETCH(int, answer);
        QFETCH(int, logKind);
        QByteArray output;
        QList<QPair<LogKind, QString>> log;
        // The sink writes to a local list by reference, so the former sink is kept and put back
        // before the list goes out of scope.
        const auto previous = Diag::SetLogSink([&log](LogKind k, const QString& text) {
            log.append({k, text});
        });
        {
            // The inner block limits the object's life, so the dialogs are removed again before
            // the results are examined.
            HeadlessDialogs dialogs([&output](const QByteArray& lines) { output += lines; });
            QCOMPARE(int(MessageDialog(QStringLiteral("Port X\r\nnelze otevřít"), MsgKind(kind),
                                       buttons)),
                     answer);
        }
        Diag::SetLogSink(previous);
        // The prefix and the caption appear once, and CR LF becomes a plain line feed. The log
        // keeps the message exactly as it was passed.
        QCOMPARE(QString::fromUtf8(output),
                 "SerScope: " + KindCaption(MsgKind(kind)) + ": Port X\nnelze otevřít\n");
        QCOMPARE(log.size(), 1);
        QCOMPARE(int(log[0].first), logKind);
        QCOMPARE(log[0].second, QStringLiteral("Port X\r\nnelze otevřít"));
    }

    void inputIsCancelledKeepingThePreset()
    {
        QByteArray output;
        HeadlessDialogs dialogs([&output](const QByteArray& lines) { output += lines; });
        QString value = QStringLiteral("60");
        // False means cancelled. The caller's text must stay "60", because the dialog receives it
        // by reference and could have cleared it.
        QVERIFY(!InputDialog(QStringLiteral("Perioda"), QStringLiteral("Zadejte periodu:"), value));
        QCOMPARE(value, QStringLiteral("60"));
        QVERIFY(output.startsWith("SerScope: Perioda: Zadejte periodu:"));
    }

    void thePreviousDialogsComeBack()
    {
        DialogProvider* before = CurrentDialogProvider();
        {
            // Nothing is shown in this test, so the output function may do nothing.
            HeadlessDialogs dialogs([](const QByteArray&) {});
            QCOMPARE(CurrentDialogProvider(), &dialogs);
        }
        QCOMPARE(CurrentDialogProvider(), before);
    }
};

QTEST_GUILESS_MAIN(TestHeadlessDialogs)
#include "tst_headlessdialogs.moc"
