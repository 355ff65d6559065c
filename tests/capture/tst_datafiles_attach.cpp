/*
 * Drives a real main window through opening, recording, command-line start, closing and file
 * drops, and checks what the user would see together with the state of the capture behind it. Each
 * test builds its own WindowFixture, which puts scripted answers in place of the file dialogs.
 * Answers and file names have to be queued before the action is triggered, because the handler
 * consumes them while the trigger call is still running. Results are then read from the window's
 * actions and title, the store's row count, the recorder and the files in the temporary folder.
 */
#include "app/THlavni.h"
#include "base/core/Errors.h"
#include "capture/core/Recording.h"
#include "capture/widgets/CaptureGrid.h"
#include "capture/widgets/DataFilesAttach.h"

#include "tst_datafiles_support.h"

// Qt
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QtTest>

namespace {

// The main window with scripted dialogs; its data-file module answers from `fileDialogs`.
struct WindowFixture
{
    // Members are built in this order and destroyed in reverse, so the folder and the scripted
    // dialogs exist before the window and outlive it. The module keeps working with a pointer to
    // fileDialogs, so that member must stay above window.
    TempAppDir dir;
    ScriptedDialogs dialogs;
    ScriptedFileDialogs fileDialogs;
    THlavni window{nullptr};
    // Null when the window has no such child; the constructor then skips the hookup and
    // actionsAreConnected reports it.
    DataFilesModule* module = window.findChild<DataFilesModule*>();

    WindowFixture()
    {
        if (module)
            module->setFileDialogs(&fileDialogs);
    }
    // Each block holds one byte and so takes exactly one row: n blocks add n rows, which the row
    // counts and file sizes in the tests rely on.
    void appendRows(int n)
    {
        for (int i = 0; i < n; ++i)
            window.pipeline().AppendBlock(QByteArray(1, char(i)), 'R');
    }
    // Emits the timer's signal at once instead of waiting for it. The call is direct within one
    // thread, so an exception from the handler comes out here, where a test can catch it. False
    // means the signal could not be invoked.
    bool emitLoadFileAfterStart()
    {
        return QMetaObject::invokeMethod(window.Tim_LoadFileAfterStart, "timeout");
    }
    // Files dropped onto the window; their handling comes after the drop.
    void drop(const QList<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &enter);
        // A failing check leaves this helper, not the test that called it; the test is still
        // marked as failed but runs on.
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &dropped);
        // No dialog may open while the drop event is being delivered. The handling is queued, and
        // processEvents below runs it before the helper returns.
        QVERIFY(dialogs.asked.isEmpty());
        QCoreApplication::processEvents();
    }
};

} // namespace

class TestDataFilesAttach : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void actionsAreConnected()
    {
        WindowFixture f;
        QVERIFY(f.module);
        QVERIFY(f.window.Menu_Soubor_OtevritSSC->isEnabled());
        QVERIFY(f.window.Menu_Soubor_ZaznamenavatPrubeh->isEnabled());
        QVERIFY(!f.window.Menu_Soubor_UlozitSSC->isEnabled()); // until there is a capture
        QVERIFY(f.window.saveData);
    }

    void openingShowsTheFilePausedUntilTheNextBlock()
    {
        WindowFixture f;
        QByteArray rows;
        // 150 rows with an expected top row of 50 means the view stands at the end of the file,
        // with 100 rows from the top row on.
        for (int i = 0; i < 150; ++i)
            rows += rawRecord(blockRowText("R-10:00:00.000", QByteArray(1, char(i)), 1));
        f.dir.writeFile("in.SSC", rows);
        const QString name = f.dir.file("in.SSC");

        // A capture that already has rows makes the open ask before replacing them.
        f.appendRows(2);
        f.dialogs.answer(mbYes); // replace the capture
        f.fileDialogs.names = {name};
        f.window.Menu_Soubor_OtevritSSC->trigger();
        QCOMPARE(f.window.store().rowCount(), qint64(150));
        QCOMPARE(f.window.captureWindow().TopRow(), qint64(50));
        QCOMPARE(f.window.windowTitle(), f.window.WindowCaption() + QStringLiteral(" ; ") + name);
        QVERIFY(f.window.Menu_Komunikace_Pause->isChecked());
        QVERIFY(f.window.pipeline().Paused());
        QVERIFY(f.window.GridHEX->isEnabled());
        QVERIFY(f.window.Menu_Soubor_UlozitSSC->isEnabled());
        QVERIFY(f.window.Menu_Soubor_ExportovatCSV->isEnabled());
        QVERIFY(f.window.pipeline().DataSaved());

        // Triggering the checked action ends the pause; the next block then no longer belongs to
        // the opened file, so its name leaves the title.
        f.window.Menu_Komunikace_Pause->trigger();
        f.appendRows(1);
        QCOMPARE(f.window.windowTitle(), f.window.WindowCaption());
    }

    void recordActionShowsTheRecordingState()
    {
        WindowFixture f;
        QAction* record = f.window.Menu_Soubor_ZaznamenavatPrubeh;
        const QString file = f.dir.file("rec.SSC");

        // With no names queued the dialog returns an empty name. Triggering a checkable action
        // flips its mark before the handler runs, so the handler has to take the mark back.
        record->trigger(); // the dialog is cancelled
        QVERIFY(!record->isChecked());

        f.fileDialogs.names = {file};
        f.dialogs.answer(mbNo); // one file
        record->trigger();
        QVERIFY(record->isChecked());
        QCOMPARE(record->text(), QStringLiteral("Zastavit zaznamenávání do souboru"));
        QCOMPARE(record->toolTip(), QStringLiteral("Zastavit zaznamenávání do souboru:\n") + file);
        QVERIFY(!f.window.Menu_Soubor_OtevritSSC->isEnabled());
        f.appendRows(3);
        QVERIFY(f.window.pipeline().DataSaved());

        // Refusing to stop must put the mark back on, since the trigger has already cleared it.
        f.dialogs.answer(mbNo); // keep recording
        record->trigger();
        QVERIFY(record->isChecked());
        f.dialogs.answer(mbYes);
        record->trigger();
        QVERIFY(!record->isChecked());
        QCOMPARE(record->text(), QStringLiteral("Zaznamenávat komunikaci do souboru"));
        QCOMPARE(record->toolTip(), QStringLiteral("Zaznamenávat komunikaci do souboru"));
        QVERIFY(f.window.Menu_Soubor_OtevritSSC->isEnabled());
        // The file is nothing but records: three one-row blocks give three times kRecordSize, with
        // no header.
        QCOMPARE(QFileInfo(file).size(), qint64(3 * kRecordSize));
    }

    void recordingThatCannotStartLeavesTheActionOff()
    {
        WindowFixture f;
        QAction* record = f.window.Menu_Soubor_ZaznamenavatPrubeh;
        // The folder "nowhere" does not exist, so the file cannot be created and the error passes
        // out through trigger().
        f.fileDialogs.names = {f.dir.file("nowhere/rec.SSC")};
        f.dialogs.answer(mbNo);
        QVERIFY_THROWS_EXCEPTION(IoError, record->trigger());
        QVERIFY(!record->isChecked());
        QVERIFY(!f.module->recorder().Recording());
        QVERIFY(f.window.Menu_Soubor_OtevritSSC->isEnabled());
    }

    void commandLineStart_data()
    {
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<bool>("recording");
        QTest::newRow("data file") << QStringList{"in.SSC"} << false;
        QTest::newRow("recording") << QStringList{"logtofile", "15", "rec.SSC"} << true;
    }
    void commandLineStart()
    {
        QFETCH(QStringList, params);
        QFETCH(bool, recording);
        WindowFixture f;
        f.dir.writeFile("in.SSC", rawRecord(blockRowText("R-10:00:00.000", "a", 1)));
        // The last parameter is the file name in both rows; it becomes a full path in the
        // temporary folder.
        params.last() = f.dir.file(params.last());
        f.window.CommandLineParams = params;
        // Started for real so that the check below can show that the handler stops it; otherwise
        // the load would repeat.
        f.window.Tim_LoadFileAfterStart->start();
        QVERIFY(f.emitLoadFileAfterStart());
        QVERIFY(!f.window.Tim_LoadFileAfterStart->isActive());
        QCOMPARE(f.window.Menu_Soubor_ZaznamenavatPrubeh->isChecked(), recording);
        QCOMPARE(f.module->recorder().Recording(), recording);
        QCOMPARE(f.window.Menu_Soubor_OtevritSSC->isEnabled(), !recording);
        if (recording) {
            // The parameter is in minutes and the timer in milliseconds: 15 gives 900000.
            QCOMPARE(f.module->recorder().RozdelSouborTim().interval(), 15 * 60000);
        } else {
            QCOMPARE(f.window.store().rowCount(), qint64(1));
            QVERIFY(f.window.windowTitle().endsWith(QStringLiteral(" ; ") + params.last()));
        }
    }

    void commandLineBadPeriodReachesTheErrorHandler()
    {
        WindowFixture f;
        f.window.CommandLineParams = {"LOGTOFILE", "abc", f.dir.file("rec.SSC")};
        // "abc" is not a number. The period is converted before the file is created, so no rec.SSC
        // is left behind.
        QVERIFY_THROWS_EXCEPTION(ConvertError, f.emitLoadFileAfterStart());
        QVERIFY(!f.window.Menu_Soubor_ZaznamenavatPrubeh->isChecked());
        QVERIFY(!QFile::exists(f.dir.file("rec.SSC")));
    }

    void exitQuestionYesSavesTheCapture()
    {
        WindowFixture f;
        f.window.show();
        f.appendRows(4);
        // The rows are read before closing, so the comparison does not depend on what closing does
        // to the store.
        QFile store(f.window.store().path());
        QVERIFY(store.open(QIODevice::ReadOnly));
        const QByteArray rows = store.readAll();
        f.dialogs.answer(mbYes);
        f.fileDialogs.names = {f.dir.file("exit.SSC")};
        QVERIFY(f.window.close());
        QCOMPARE(f.dir.readFile("exit.SSC"), rows);
    }

    void closingEndsTheRecording()
    {
        WindowFixture f;
        f.window.show();
        // Period 0 records without splitting, so the file keeps exactly the given name.
        f.window.CommandLineParams = {"LOGTOFILE", "0", f.dir.file("rec.SSC")};
        QVERIFY(f.emitLoadFileAfterStart());
        f.appendRows(2);
        f.dialogs.answer(mbNo);
        QVERIFY(f.window.close());
        QVERIFY(!f.module->recorder().Recording());
        QCOMPARE(QFileInfo(f.dir.file("rec.SSC")).size(), qint64(2 * kRecordSize));
    }

    void aDroppedFileOpensAsTheMenuDoes_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("message"); // its start; empty: only the question is asked
        QTest::newRow("capture") << QStringList{"in.SSC"} << false << true << QString();
        QTest::newRow("suffix in lower case")
            << QStringList{"in.ssc"} << false << true << QString();
        QTest::newRow("another file") << QStringList{"notes.txt"} << false << false << "Soubor ";
        // Each file would open on its own; it is their number that is refused.
        QTest::newRow("two files") << QStringList{"in.SSC", "in.ssc"} << false << false
                                   << "Do okna lze přetáhnout jen jeden soubor dat SSC";
        QTest::newRow("while recording") << QStringList{"in.SSC"} << true << false
                                         << "Během zaznamenávání komunikace do souboru nelze";
    }
    void aDroppedFileOpensAsTheMenuDoes()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, recording);
        QFETCH(bool, opens);
        QFETCH(QString, message);
        WindowFixture f;
        QByteArray rows;
        // Three rows in the file against five in the capture: the row count alone tells whether
        // the file was opened (3) or the capture kept (5).
        for (int i = 0; i < 3; ++i)
            rows += rawRecord(blockRowText("R-10:00:00.000", QByteArray(1, char('x' + i)), 1));
        QList<QUrl> urls;
        for (const QString& name : files) {
            f.dir.writeFile(name, rows);
            urls.append(QUrl::fromLocalFile(f.dir.file(name)));
        }
        if (recording) {
            // Starting through the command line needs no dialog, so the list of asked questions is
            // still empty when the drop begins.
            f.window.CommandLineParams = {"LOGTOFILE", "0", f.dir.file("rec.SSC")};
            QVERIFY(f.emitLoadFileAfterStart());
        }
        f.appendRows(5);
        // In the refused cases this answer stays unused, as the error message comes instead of the
        // question.
        f.dialogs.answer(mbYes); // replace the capture, as the menu asks
        f.drop(urls);
        QCOMPARE(f.window.store().rowCount(), qint64(opens ? 3 : 5));
        // The question and the report of the opened file, or the one message.
        QCOMPARE(f.dialogs.asked.size(), opens ? 2 : 1);
        if (message.isEmpty()) {
            QVERIFY(f.dialogs.asked[0].text.startsWith("Opravdu chcete načíst data ze souboru?"));
            QCOMPARE(f.dialogs.asked[1].kind, MsgKind::Information);
            QVERIFY(f.window.windowTitle().endsWith(" ; " + f.dir.file(files.first())));
        } else {
            QVERIFY2(f.dialogs.asked[0].text.startsWith(message),
                     qPrintable(f.dialogs.asked[0].text));
            QCOMPARE(f.dialogs.asked[0].kind, MsgKind::Error);
            QCOMPARE(f.window.windowTitle(), f.window.WindowCaption());
        }
        // A drop brings its own file name, so the open dialog must not appear; rows with a
        // recording are exempt from this check.
        QVERIFY(f.fileDialogs.asked.isEmpty() || recording);
    }
};

// The window needs a full QApplication, which this macro creates; the moc include below is needed
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestDataFilesAttach)
#include "tst_datafiles_attach.moc"
