/*
 * Checks how a mail request becomes an argument list for xdg-email, how the outcome of handing it
 * over is reported, and what a problem report contains. ComposeMail passes the program and
 * arguments to a replaceable hand-over function, which answers through a callback; a failure ends
 * in an error dialog. Most argument tests replace that function with a recorder, while two run the
 * default one against a PATH they control. The hand-over function and PATH are shared by the whole
 * process, so tests that change them affect later ones.
 */
#include "base/core/Conversions.h"
#include "diagnostics/core/ComposeMail.h"
#include "diagnostics/core/TVOXApplication.h"
#include "info/core/ReportMail.h"

#include "support/ScriptedDialogs.h"
#include "support/TempAppDir.h"

// Qt
#include <QtTest>

namespace {

// Builds a request from UTF-8 name and value pairs, so a table row can list just the fields it
// needs; a field not listed stays unset, which differs from one set to an empty string.
MailRequest request(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    MailRequest r;
    for (const auto& [name, value] : pairs)
        r.set(QString::fromUtf8(name), QString::fromUtf8(value));
    return r;
}

// Records what would go to the mail client and answers with the given outcome.
struct CapturedHandOver
{
    QString program;
    QStringList arguments;
    int calls = 0;
    Info::MailHandOver previous;

    explicit CapturedHandOver(bool handedOver)
    {
        // The callback is called before the hand-over returns, so tests can check the outcome
        // right after ComposeMail without an event loop. The lambda holds this, so the object must
        // stay where it was built.
        previous = Info::SetMailHandOver(
            [this, handedOver](const QString& p, const QStringList& a, auto done) {
                program = p;
                arguments = a;
                ++calls;
                done(handedOver);
            });
    }
    // Restoring in the destructor also covers a failed check, which returns from the test early.
    ~CapturedHandOver() { Info::SetMailHandOver(previous); }
};

// Holds both characters, CR and LF, despite the name.
const QString kCr = QStringLiteral("\r\n");

} // namespace

class TestComposeMail : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void requestBecomesSeparateArguments_data()
    {
        QTest::addColumn<MailRequest>("mail");
        QTest::addColumn<QStringList>("arguments");
        // Options come in a fixed order, each value is an element of its own, and the recipient
        // comes last without an option. The space in the first attachment's path needs no quoting.
        QTest::newRow("full")
            << request({{"to", "podpora@example.cz"},
                        {"subject", "REPORT: Serscope 1.0.0.1"},
                        {"body", "Řádek 1\r\nŘádek 2"},
                        {"attachment0", "/tmp/a b.except"},
                        {"attachment1", "/tmp/c.txt"}})
            << QStringList{
                   "--utf8",           "--subject",         "REPORT: Serscope 1.0.0.1", "--body",
                   "Řádek 1\nŘádek 2", "--attach",          "/tmp/a b.except",          "--attach",
                   "/tmp/c.txt",       "podpora@example.cz"};
        // An empty value drops its option too; otherwise the program would take the next element
        // as the value.
        QTest::newRow("empty fields are left out")
            << request({{"to", ""}, {"subject", ""}, {"body", "text"}})
            << QStringList{"--utf8", "--body", "text"};
        // Numbering starts at attachment0. With only attachment1 set, the search stops at once and
        // nothing is attached.
        QTest::newRow("attachments end at the first missing number")
            << request({{"to", "a@b.cz"}, {"attachment1", "/tmp/x"}})
            << QStringList{"--utf8", "a@b.cz"};
        // xdg-email adds the carriage returns: a CR of ours would arrive doubled.
        QTest::newRow("body line ends as line feeds")
            << request({{"body", "a\r\nb\rc\n\r\nd"}})
            << QStringList{"--utf8", "--body", "a\nb\nc\n\nd"};
        QTest::newRow("shell text stays text")
            << request({{"subject", "$(touch /tmp/x); `id`"}, {"body", "'\"; rm -rf ~ #"}})
            << QStringList{"--utf8", "--subject", "$(touch /tmp/x); `id`", "--body",
                           "'\"; rm -rf ~ #"};
    }
    // In the line-end row, CR LF and a lone CR each become one line feed, and the LF followed by
    // CR LF becomes two, which keeps the empty line between c and d.
    void requestBecomesSeparateArguments()
    {
        QFETCH(MailRequest, mail);
        QFETCH(QStringList, arguments);
        CapturedHandOver handOver(true);
        ScriptedDialogs dialogs;
        Info::ComposeMail(mail);
        QCOMPARE(handOver.calls, 1);
        QCOMPARE(handOver.program, QStringLiteral("xdg-email"));
        QCOMPARE(handOver.arguments, arguments);
        // A successful hand-over is silent; only a failure asks for a dialog.
        QVERIFY(dialogs.asked.isEmpty());
    }

    void failedHandOverIsReported()
    {
        CapturedHandOver handOver(false);
        ScriptedDialogs dialogs;
        Info::ComposeMail(request({{"to", "a@b.cz"}}));
        QCOMPARE(dialogs.asked.size(), 1);
        QCOMPARE(dialogs.asked[0].text, QStringLiteral("Error while trying to send email"));
        QCOMPARE(dialogs.asked[0].kind, MsgKind::Error);
        QCOMPARE(dialogs.asked[0].caption, QStringLiteral("Error"));
    }

    // The default hand-over runs the mail program directly: a stand-in on PATH records its
    // arguments one per line and exits with the code it is given.
    void mailProgramGetsTheArgumentsWithoutAShell_data()
    {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("taken") << 0 << true;
        QTest::newRow("no mail client") << 3 << false;
    }
    void mailProgramGetsTheArgumentsWithoutAShell()
    {
        QFETCH(int, exitCode);
        QFETCH(bool, handedOver);
        QTemporaryDir bin;
        const QString record = bin.filePath("args.txt");
        // This path appears inside command substitutions in the subject and body, so the file
        // would come into being only if a shell evaluated them.
        const QString canary = bin.filePath("canary");
        QFile script(bin.filePath("xdg-email"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The quoted "$@" keeps each argument whole, and printf repeats its format for each one.
        // The %s is left alone by arg(), which replaces only numbered markers.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nexit %2\n")
                         .arg(record)
                         .arg(exitCode)
                         .toUtf8());
        // The script has to be closed before it is run, since Linux refuses to execute a file that
        // is open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        // The script's folder goes first, so it is found before an installed xdg-email.
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);

        MailRequest mail;
        mail.set(QStringLiteral("to"), QStringLiteral("podpora@example.cz"));
        mail.set(QStringLiteral("subject"), QStringLiteral("Chyba $(touch %1)").arg(canary));
        mail.set(QStringLiteral("body"), QStringLiteral("a\r\n`touch %1`").arg(canary));
        const Info::MailHandOver system = Info::SetMailHandOver({}); // the default one
        bool finished = false;
        // Starts as the opposite of the expected answer, so the comparison cannot pass unless the
        // callback sets it.
        bool result = !handedOver;
        system(Info::MailProgram(), Info::MailArguments(mail), [&](bool ok) {
            finished = true;
            result = ok;
        });
        // The process ends asynchronously; this runs the event loop until the callback arrives or
        // the wait times out. PATH is put back only afterwards.
        QTRY_VERIFY(finished);
        qputenv("PATH", path);
        QCOMPARE(result, handedOver);
        QFile f(record);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The body holds a line feed, so its one argument fills two lines of the record.
        QCOMPARE(QString::fromUtf8(f.readAll()),
                 QStringLiteral("--utf8\n--subject\n") + mail.value("subject") +
                     QStringLiteral("\n--body\na\n`touch %1`").arg(canary) +
                     QStringLiteral("\npodpora@example.cz\n"));
        QVERIFY(!QFile::exists(canary));
    }

    void missingMailProgramIsReported()
    {
        QTemporaryDir empty;
        const QByteArray path = qgetenv("PATH");
        // PATH is replaced, not extended, so an xdg-email installed on the machine cannot be
        // found.
        qputenv("PATH", QFile::encodeName(empty.path()));
        ScriptedDialogs dialogs;
        Info::ComposeMail(request({{"to", "a@b.cz"}}));
        // The dialog may come only after ComposeMail has returned, so the check waits for it.
        QTRY_COMPARE(dialogs.asked.size(), 1);
        qputenv("PATH", path);
        QCOMPARE(dialogs.asked[0].text, QStringLiteral("Error while trying to send email"));
    }

    // Line feeds in the typed text become CR LF and the last line gets one too. Empty text
    // therefore still gives one blank line between the separators.
    void problemReportMail_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("textLines");
        QTest::newRow("typed text")
            << QStringLiteral("Chyba") << QStringLiteral("Program spadl\npři ukládání.")
            << QStringLiteral("Program spadl\r\npři ukládání.\r\n");
        QTest::newRow("empty text") << QStringLiteral("Dotaz") << QString() << kCr;
        QTest::newRow("free type")
            << QStringLiteral("Pochvala") << QStringLiteral("Díky") << QStringLiteral("Díky\r\n");
    }
    void problemReportMail()
    {
        QFETCH(QString, type);
        QFETCH(QString, text);
        QFETCH(QString, textLines);
        TempAppDir dir;
        TVOXWindows w;
        // Fixed system values keep the expected body the same on each machine. The processor name
        // is not among them, so the expectation below asks the same conversion function for it.
        w.systemDescription = QStringLiteral("Linux v6.1.0 Debian GNU/Linux 12 (bookworm)");
        w.totalMemory = QStringLiteral("16,000 MB");
        TVOXApplication app({QStringLiteral("/NOLOGFILE")}, dir.file("SerScope"), dir.path(), w);
        const MailRequest mail = Info::ProblemReportMail(type, text, app);
        const QString program = QStringLiteral("Serscope ") + app.version();
        const QString separator = QString(51, QLatin1Char('-'));
        QCOMPARE(mail.value("to"), QStringLiteral(SERSCOPE_REPORT_ADDRESS));
        QCOMPARE(mail.value("subject"), QStringLiteral("REPORT: ") + program);
        // Labels are padded to 13 characters so that the colons line up. The version label stays
        // the same when the description is that of a Linux system.
        QCOMPARE(mail.value("body"),
                 QStringLiteral("Hlášení od uživatele programu: ") + program + kCr + kCr +
                     QStringLiteral("Typ hlášení  : ") + type + kCr +
                     QStringLiteral("Verze Windows: Linux v6.1.0 Debian GNU/Linux 12 (bookworm)") +
                     kCr + QStringLiteral("Procesor     : ") + Conv::ProcessorNameText() + kCr +
                     QStringLiteral("Paměť        : 16,000 MB") + kCr +
                     QStringLiteral("Text hlášení : ") + kCr + separator + kCr + textLines +
                     separator + kCr);
        QVERIFY(!mail.contains("attachment0"));
    }
};

QTEST_GUILESS_MAIN(TestComposeMail)
#include "tst_composemail.moc"
