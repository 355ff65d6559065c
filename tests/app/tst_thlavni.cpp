/*
 * Drives the real main window in a temporary program folder and checks what a user would see on
 * screen or find on disk afterwards. Most tests create the folder, build the window, feed bytes
 * through pipeline().AppendBlock, act through menu actions, key presses or the scroll bar, and
 * read the result back from the grids, captureWindow(), store() and the settings. ScriptedDialogs
 * supplies answers queued beforehand and records the questions, so a test can count them. The last
 * tests need no main window: they cover the application name, message box captions, Qt's Czech
 * texts and the instance lock across two processes.
 */
#include "app/THlavni.h"
#include "base/core/AppDir.h"
#include "base/core/Application.h"
#include "base/core/Errors.h"
#include "base/core/IniFile.h"
#include "base/core/InstanceLock.h"
#include "base/widgets/WidgetDialogs.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "capture/widgets/CaptureGrid.h"

#include "support/ScriptedDialogs.h"
#include "support/TempAppDir.h"

// Qt
#include <QAction>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>
// POSIX
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each one-byte block becomes a stored row of its own, even though all share the mark 'R'. The
// byte is the low eight bits of i, so the contents repeat from row 256 on.
void appendRows(THlavni& w, int n)
{
    for (int i = 0; i < n; ++i)
        w.pipeline().AppendBlock(QByteArray(1, char(i)), 'R');
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// one with the bare name. The class has no fields, so what can leak between tests is process-wide
// state; tests that change the application name or the dialog provider put them back.
class TestTHlavni : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstStartUsesDefaultsAndWritesVersion()
    {
        // Locals are destroyed in reverse order, so the window goes first while its folder and the
        // dialog provider still exist. Keep the window declared last.
        TempAppDir dir;
        ScriptedDialogs dialogs;
        THlavni w(nullptr);
        QVERIFY(w.Menu_Zobrazit_HEX->isChecked());
        QVERIFY(w.Menu_Zobrazit_ASCII->isChecked());
        QVERIFY(w.Menu_Zobrazit_TOP->isChecked());
        QVERIFY(!w.GridHEX->isEnabled());
        QVERIFY(!w.Menu_Soubor_UlozitSSC->isEnabled());
        QVERIFY(QFile::exists(dir.file("$DATA$.TMP")));
        QVERIFY(w.windowTitle().startsWith(QStringLiteral("Serialscope - verze ")));
        QCOMPARE(w.width(), 834);
        // The window's height includes the menu bar, whose height depends on font and style, so it
        // is subtracted to leave the fixed 546.
        QCOMPARE(w.height() - w.menuBar()->sizeHint().height(), 546);
        // A minimum width above 834 would stop the window from taking its default width.
        QVERIFY(w.minimumWidth() <= 834);
        // A spy counts emissions from its creation on, so it has to be in place before the start
        // timer's handler is called by hand.
        QSignalSpy news(&w.events(), &WindowEvents::newsDue);
        w.TimerAfterStartTimer();
        QCOMPARE(news.size(), 1);
        QVERIFY(!App::ProgramSettings().readString("Values", "SERSCOPEVersion").isEmpty());
        w.TimerAfterStartTimer(); // same version: no news
        QCOMPARE(news.size(), 1);
    }

    // An error that escapes the news (their file is missing and the report fails, say)
    // still leaves the version stored, so the next start does not try again.
    void versionIsStoredWhenTheNewsFail()
    {
        TempAppDir dir;
        ScriptedDialogs dialogs;
        THlavni w(nullptr);
        // The slot runs directly inside the emit, so its exception travels out through
        // TimerAfterStartTimer. The version must be stored in spite of that unwinding.
        connect(&w.events(), &WindowEvents::newsDue, this,
                [] { throw IoError(QStringLiteral("Soubor SerScope.rtf nelze otevřít")); });
        QVERIFY_THROWS_EXCEPTION(IoError, w.TimerAfterStartTimer());
        QVERIFY(!App::ProgramSettings().readString("Values", "SERSCOPEVersion").isEmpty());
        // A separate IniFile opened on the path shows that the value reached the file and not just
        // the settings object in memory.
        QVERIFY(
            !IniFile(dir.file("SerScope.INI")).readString("Values", "SERSCOPEVersion").isEmpty());
        // The throwing slot is still connected, so a second newsDue would also end this test with
        // an exception.
        QSignalSpy news(&w.events(), &WindowEvents::newsDue);
        w.TimerAfterStartTimer();
        QCOMPARE(news.size(), 0);
    }

    void blockEnablesViewsAndClearDisablesThem()
    {
        TempAppDir dir;
        ScriptedDialogs dialogs;
        THlavni w(nullptr);
        // Puts a file name in the caption first, so that the comparison below proves a new block
        // takes it out again.
        w.showCaptionWithFile("x.SSC");
        w.pipeline().AppendBlock("abc", 'R');
        QVERIFY(w.GridTXT->isEnabled());
        QVERIFY(w.Menu_Soubor_ExportovatCSV->isEnabled());
        QCOMPARE(w.windowTitle(), w.WindowCaption());
        // The same menu action runs twice: No leaves the one row in the store, Yes empties it.
        // Both runs ask, hence two recorded questions.
        dialogs.answer(mbNo);
        w.Menu_Komunikace_VymazatObsah->trigger();
        QCOMPARE(w.store().rowCount(), qint64(1));
        dialogs.answer(mbYes);
        w.Menu_Komunikace_VymazatObsah->trigger();
        QCOMPARE(dialogs.asked.size(), 2);
        QCOMPARE(dialogs.asked[0].kind, MsgKind::Confirmation);
        QCOMPARE(w.store().rowCount(), qint64(0));
        QVERIFY(!w.GridHEX->isEnabled());
        // An emptied capture counts as saved, since there is nothing left to lose on exit.
        QVERIFY(w.pipeline().DataSaved());
    }

    // Answers are carried as int and cast back to MsgButton in the test. The columns give the
    // setting, the scripted answer, whether close() succeeds and how many questions appear.
    void exitQuestion_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("questions");
        QTest::newRow("storno keeps running") << true << int(mbCancel) << false << 1;
        QTest::newRow("ne closes") << true << int(mbNo) << true << 1;
        QTest::newRow("ano saves and closes") << true << int(mbYes) << true << 1;
        // Cancel is queued here but must not be used: had the question come up, the window would
        // have stayed open and the row would fail.
        QTest::newRow("setting off, no question") << false << int(mbCancel) << true << 0;
    }
    void exitQuestion()
    {
        QFETCH(bool, confirm);
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(int, questions);
        TempAppDir dir;
        // Written before the window is built, so the value holds whenever the window reads it.
        App::ProgramSettings().writeBool("BOOLEANS", "cb_set_confirmonhalt", confirm);
        ScriptedDialogs dialogs;
        dialogs.answer(MsgButton(answer));
        THlavni w(nullptr);
        int saves = 0;
        // The counter takes the place of the real save, so the test needs no target file and can
        // tell whether saving was requested.
        w.saveData = [&] { ++saves; };
        w.show();
        // One unsaved row gives the exit something to ask about.
        appendRows(w, 1);
        QCOMPARE(w.close(), closes);
        QCOMPARE(int(dialogs.asked.size()), questions);
        QCOMPARE(saves, answer == mbYes && confirm ? 1 : 0);
        // The work file lasts as long as the window is in use: a refused close keeps it, a
        // completed one removes it. The window object still exists here, so the removal belongs to
        // closing and not to the destructor.
        QCOMPARE(QFile::exists(dir.file("$DATA$.TMP")), !closes);
        QCOMPARE(w.closing(), closes);
    }

    void aCloseDuringTheExitIsNotAskedAgain()
    {
        TempAppDir dir;
        App::ProgramSettings().writeBool("BOOLEANS", "cb_set_confirmonhalt", true);
        ScriptedDialogs dialogs;
        dialogs.answer(mbNo);
        // Spare answer for a question that must not come. If the posted close event did ask, asked
        // would hold two entries instead of one.
        dialogs.answer(mbCancel);
        THlavni w(nullptr);
        w.show();
        appendRows(w, 1);
        // A second close (the user clicks the close box again) waits among the events that the
        // exit processes after closing the port.
        connect(&w.events(), &WindowEvents::closingDown, &w,
                [&w] { QCoreApplication::postEvent(&w, new QCloseEvent); });
        QVERIFY(w.close());
        QCOMPARE(dialogs.asked.size(), 1);
        QVERIFY(!QFile::exists(dir.file("$DATA$.TMP")));
    }

    void viewSwitchesAreStoredAndLaidOut()
    {
        TempAppDir dir;
        THlavni w(nullptr);
        w.resize(900, 600);
        w.show();
        // Heights are measured after the window is on screen, when the layout has given the panes
        // their real sizes.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const int pane = w.CapturePane->height();
        // With both views on, each gets half the pane less 2: a pane of 500 gives 248. With one
        // view off, the other gets the whole pane less 2, here 498.
        QCOMPARE(w.GridHEX->height(), qRound(pane / 2.0 - 2));
        w.Menu_Zobrazit_HEX->trigger();
        QVERIFY(!w.GridHEX->isVisible());
        QCOMPARE(w.GridTXT->height(), pane - 2);
        // The default passed is true, so false can come only from a stored value. The second read,
        // through a new IniFile, checks the file itself.
        QCOMPARE(App::ProgramSettings().readBool("CheckButtons", "Menu_Zobrazit_HEX", true), false);
        IniFile again(dir.file("SerScope.INI"));
        QCOMPARE(again.readBool("CheckButtons", "Menu_Zobrazit_HEX", true), false);
    }

    void pagingKeysOnRealGrids()
    {
        TempAppDir dir;
        THlavni w(nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The grids show a window of 100 rows onto the store. With 1000 rows its top runs from 0
        // to 900, and a stored row is TopRow plus the grid row.
        appendRows(w, 1000);
        w.GridTXT->setFocus();
        QTest::keyClick(w.GridTXT, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(w.captureWindow().TopRow(), qint64(0));
        QCOMPARE(w.GridTXT->currentIndex().row(), 0);
        QTest::keyClick(w.GridTXT, Qt::Key_End, Qt::ControlModifier);
        // Top 900 plus grid row 99 is stored row 999, the last one. Both grids follow the same
        // cursor.
        QCOMPARE(w.captureWindow().TopRow(), qint64(900));
        QCOMPARE(w.GridTXT->currentIndex().row(), 99);
        QCOMPARE(w.GridHEX->currentIndex().row(), 99);
        QTest::keyClick(w.GridTXT, Qt::Key_PageUp);
        // Page Up moves the window by 11 rows, while the cursor keeps grid row 99; its stored row
        // goes from 999 to 988.
        QCOMPARE(w.captureWindow().TopRow(), qint64(889));
        QCOMPARE(w.GridTXT->currentIndex().row(), 99);
        // The bar stands at the first stored row on screen, the cursor's row in view.
        QCOMPARE(w.ScrollBar->value(), 889 + w.GridTXT->rowAt(0));
        QCOMPARE(w.GridTXT->rowAt(w.GridTXT->visualRect(w.GridTXT->currentIndex()).top()), 99);
        QCOMPARE(w.GridTXT->model()->data(w.GridTXT->model()->index(0, 1)).toString(),
                 QStringLiteral("1"));
        // At the bottom edge, Down moves the window one stored row.
        QTest::keyClick(w.GridTXT, Qt::Key_PageDown);
        // The second press shows the limit: the top stays at 900, because 900 + 99 is already the
        // last stored row.
        QTest::keyClick(w.GridTXT, Qt::Key_PageDown);
        QCOMPARE(w.captureWindow().TopRow(), qint64(900));
        // Inside the window, Up moves just the cursor, from grid row 99 to 98.
        QTest::keyClick(w.GridTXT, Qt::Key_Up);
        QCOMPARE(w.GridTXT->currentIndex().row(), 98);
        // The user drags the scroll bar.
        w.ScrollBar->setValue(10);
        QCOMPARE(w.captureWindow().TopRow(), qint64(10));
    }

    void cursorKeysWrapRows()
    {
        TempAppDir dir;
        THlavni w(nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.pipeline().AppendBlock("1234567", 'R');
        w.pipeline().AppendBlock("abc", 'S');
        w.GridHEX->setFocus();
        // Column 41 lies past the end of the row, so the cursor is pulled back. Bytes start at
        // column 2, so the seventh is in column 2 + 6 = 8.
        w.captureWindow().setCursor(0, 41);
        QCOMPARE(w.GridHEX->currentIndex().column(), 8); // last byte of a 7-byte row
        // Right from the last byte goes to the first byte of the next row, column 2. Left from
        // there returns to the last byte of the row above, column 8.
        QTest::keyClick(w.GridHEX, Qt::Key_Right);
        QCOMPARE(w.GridHEX->currentIndex(), w.GridHEX->model()->index(1, 2));
        QTest::keyClick(w.GridHEX, Qt::Key_Left);
        QCOMPARE(w.GridHEX->currentIndex(), w.GridHEX->model()->index(0, 8));
        w.captureWindow().setCursor(0, 2);
        QTest::keyClick(w.GridHEX, Qt::Key_Left); // row 0, TopRow 0: stays
        QCOMPARE(w.GridHEX->currentIndex(), w.GridHEX->model()->index(0, 2));
        QCOMPARE(w.GridTXT->currentIndex(), w.GridTXT->model()->index(0, 2));
        // Control bytes show as pictures, the stored bytes stay.
        w.pipeline().AppendBlock(QByteArray("\0\r", 2), 'R');
        // The block is built with an explicit length, as a plain literal would end at its zero
        // byte. Byte 0 appears as U+2400, the Unicode picture for NUL, while the HEX grid shows
        // the second byte, 0x0D, as "0D".
        QCOMPARE(w.GridTXT->model()->data(w.GridTXT->model()->index(2, 2)).toString(),
                 QString(QChar(0x2400)));
        QCOMPARE(w.GridHEX->model()->data(w.GridHEX->model()->index(2, 3)).toString(),
                 QStringLiteral("0D"));
    }

    void pauseSwapsPanelsAndCaptions()
    {
        TempAppDir dir;
        THlavni w(nullptr);
        QSignalSpy paused(&w.events(), &WindowEvents::pausedChanged);
        w.Menu_Komunikace_Pause->trigger();
        QVERIFY(w.pipeline().Paused());
        // The caption names what the next click will do, so a paused window offers to resume. The
        // signal is emitted in both directions, hence two emissions.
        QCOMPARE(w.Menu_Komunikace_Pause->text(), QStringLiteral("S&pustit sledování"));
        QCOMPARE(w.Menu_Komunikace_Pause->toolTip(),
                 QStringLiteral("Spustí vysílání a přijímání dat"));
        w.Menu_Komunikace_Pause->trigger();
        QCOMPARE(w.Menu_Komunikace_Pause->text(), QStringLiteral("&Pozastavit sledování"));
        QCOMPARE(paused.size(), 2);
    }

    void applicationTitleKeepsWindowCaptionsExact()
    {
        const QString before = QCoreApplication::applicationName();
        App::SetApplicationTitle();
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Serialscope"));
        // A display name of its own would be appended to every caption ("Chyba — Serialscope")
        // by X11 and Wayland; without one, it follows the application name.
        QCoreApplication::setApplicationName(QStringLiteral("probe"));
        // Without a display name of its own, Qt returns the application name. Reading back "probe"
        // therefore proves that SetApplicationTitle set none.
        const QString displayName = QGuiApplication::applicationDisplayName();
        // Restored before the comparison, because a failing QCOMPARE returns at once and would
        // leave "probe" to the tests that follow.
        QCoreApplication::setApplicationName(before);
        QCOMPARE(displayName, QStringLiteral("probe"));
    }

    // An empty caption selects the default for the kind of message, and a caption that is given
    // wins over it.
    void messageBoxCaptions_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shown");
        QTest::newRow("error") << int(MsgKind::Error) << QString() << QStringLiteral("Chyba");
        QTest::newRow("error with a caption of its own")
            << int(MsgKind::Error) << QStringLiteral("Error") << QStringLiteral("Error");
        QTest::newRow("question") << int(MsgKind::Confirmation) << QString()
                                  << QStringLiteral("Potvrzení");
        QTest::newRow("custom") << int(MsgKind::Custom) << QString()
                                << QStringLiteral("Serialscope");
    }
    void messageBoxCaptions()
    {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(QString, shown);
        WidgetDialogs boxes;
        DialogProvider* previous = CurrentDialogProvider();
        SetDialogProvider(&boxes);
        QString title;
        // MessageDialog blocks until the box is answered, so the timer is set beforehand and fires
        // in the box's own event loop. It reads the title and closes the box; without that the
        // test would hang.
        QTimer::singleShot(0, this, [&title] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                title = box->windowTitle();
                box->close();
            }
        });
        const MsgButton answer =
            MessageDialog(QStringLiteral("Text"), MsgKind(kind), mbOk | mbCancel, caption);
        // boxes is a local object, so the previous provider goes back before any comparison can
        // return early and leave a dangling pointer.
        SetDialogProvider(previous);
        QCOMPARE(title, shown);
        QCOMPARE(answer, mbCancel); // closing the box answers as Esc
    }

    void standardDialogsSpeakCzech()
    {
        // Comes first so that the widgets built below take their texts from the translation.
        QVERIFY(App::InstallQtTranslation());
        QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Open |
                             QDialogButtonBox::Save);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Zrušit"));
        QCOMPARE(box.button(QDialogButtonBox::Open)->text(), QStringLiteral("Otevřít"));
        QCOMPARE(box.button(QDialogButtonBox::Save)->text(), QStringLiteral("Uložit"));
        QFileDialog files;
        // Qt builds its own child widgets just for the non-native dialog; with a native one there
        // would be no label to find.
        files.setOption(QFileDialog::DontUseNativeDialog);
        const auto* lookIn = files.findChild<QLabel*>(QStringLiteral("lookInLabel"));
        QVERIFY(lookIn);
        QCOMPARE(lookIn->text(), QStringLiteral("Hledat v:"));
    }

    void instanceLockIsExclusiveAndDiesWithItsHolder()
    {
        // The process number keeps test runs going on at the same time from competing for one
        // lock.
        const QString name = QStringLiteral("test-%1").arg(::getpid());
        {
            InstanceLock first;
            QCOMPARE(first.acquire(name), InstanceLock::Result::Acquired);
            // A second object is refused even within the same process. The end of the block
            // destroys the first holder, and the name is free again.
            InstanceLock second;
            QCOMPARE(second.acquire(name), InstanceLock::Result::HeldByAnother);
        }
        InstanceLock again;
        QCOMPARE(again.acquire(name), InstanceLock::Result::Acquired);
        // Let go before the fork, so that the child can take the lock itself.
        again.release();

        // The child reports through this pipe, so the parent tests the lock after the child has
        // tried to take it and not before.
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        const pid_t child = ::fork();
        if (child == 0) {
            InstanceLock held;
            // The child sends its outcome as one byte, 1 for acquired, and leaves the checking to
            // the parent. It then sleeps with the lock held.
            const char ok = held.acquire(name) == InstanceLock::Result::Acquired ? 1 : 0;
            [[maybe_unused]] auto n = ::write(ready[1], &ok, 1);
            ::pause();
            ::_exit(0);
        }
        char ok = 0;
        QCOMPARE(::read(ready[0], &ok, 1), ssize_t(1));
        QCOMPARE(ok, char(1));
        InstanceLock blocked;
        QCOMPARE(blocked.acquire(name), InstanceLock::Result::HeldByAnother);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // SIGKILL lets the child run no destructor, so the lock must vanish with the process.
        // waitpid has returned by now, so the child is certainly gone. The same object that was
        // refused can try again.
        QCOMPARE(blocked.acquire(name), InstanceLock::Result::Acquired);
    }
};

// Creates a QApplication, which the widgets in these tests require.
QTEST_MAIN(TestTHlavni)
#include "tst_thlavni.moc"
