/*
 * Drives the exception report from the failing click to the log file, the report window and the
 * mail. Fixture keeps that whole chain and replaces only the modal step: its showModal shows the
 * dialog, copies what is visible into Shown and lets the test's answer operate the dialog before
 * the click returns. DialogFixture leaves the chain out and shows one dialog filled with a
 * ready-made report. ScriptedDialogs records the message boxes in asked, where the tests read
 * them. The error handler, the mail hand-over and the application name outlive a single test, so a
 * test that replaces one puts the previous value back.
 */
#include "base/core/Application.h"
#include "base/core/Errors.h"
#include "base/widgets/SerScopeApplication.h"
#include "diagnostics/core/ComposeMail.h"
#include "diagnostics/core/TVOXApplication.h"
#include "diagnostics/widgets/TVOXDebug.h"
#include "diagnostics/widgets/TfmVOXException.h"
#include "diagnostics/widgets/TfmVOXLog.h"

#include "support/ScriptedDialogs.h"
#include "support/TempAppDir.h"

// Qt
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QtTest>
// std
#include <optional>

namespace {

// The button's handler: it fails.
[[gnu::noinline]] void openPort(const QString& reason)
{
    // Thrown from a function that is never inlined, so the throw site keeps a name of its own:
    // buttonErrorIsLoggedAndShown expects the log to name openPort and not the lambda that calls
    // it.
    throw IoError(reason);
}

// A window whose close handler fails.
class FailingClose : public QWidget
{
protected:
    // Leaves the event untouched, and Qt creates close events as accepted. If the window stays
    // open, that is due to the error and not to a handler that ignored the close.
    void closeEvent(QCloseEvent*) override { throw IoError(QStringLiteral("Data nelze uložit")); }
};

// What the dialog showed when it came up.
struct Shown
{
    // Copies, not references to the labels, so a test can compare them after the click has
    // returned without holding on to the dialog.
    QString title;
    QString message;
    QString type;
    QString senderClass;
    QString senderName;
    QString sourceFile;
    // The state before the answer touches the dialog; a later click on the details button no
    // longer changes these values.
    bool detailsButton = false;
    bool detailsPanel = false;
    bool logButton = false;
};

// Diagnostics with the day's log in a temporary program folder, a handler whose dialog is
// answered by the test, and a button whose click handler throws what the test gives it.
struct Fixture
{
    // Members are built in this order and destroyed in reverse. app takes its paths from dir and
    // debug refers to app, so dir has to come first and debug after app.
    TempAppDir dir;
    ScriptedDialogs dialogs;
    TVOXApplication app;
    TVOXDebug debug{app};
    QPushButton button{QStringLiteral("Vyslat")};
    // Called through the connection made in the constructor, so each click runs whatever click()
    // stored last.
    std::function<void()> clickAction;
    // Stays empty until showModal runs; that is how a test tells that no report dialog came up.
    std::optional<Shown> shown;
    // The default reply presses the close button without writing a note. An answer must leave the
    // dialog closed, because showModal checks that afterwards.
    std::function<void(TfmVOXException&)> answer = [](TfmVOXException& d) {
        QTest::mouseClick(d.Butt_Zavrit, Qt::LeftButton);
    };

    // params are the command-line switches the program would have been started with.
    explicit Fixture(const QStringList& params = {})
        : app(params, dir.file("SerScope"), dir.path(), TVOXWindows::Read())
    {
        button.setObjectName(QStringLiteral("Butt_Vyslat"));
        QObject::connect(&button, &QPushButton::clicked, [this] { clickAction(); });
        // show() returns at once instead of running a modal loop, so the whole exchange happens
        // inside the click. It has to come before the snapshot, because isVisible() is false for
        // each child of a window that is not shown. The snapshot in turn comes before answer,
        // which may open panels or close the dialog.
        debug.showModal = [this](TfmVOXException& d) {
            d.show();
            shown = Shown{d.windowTitle(),
                          d.Memo_Zprava->toPlainText(),
                          d.LAB_Typ->text(),
                          d.LAB_TridaOdesil->text(),
                          d.LAB_JmenoOdesil->text(),
                          d.LAB_Soubor->text(),
                          d.Butt_Detaily->isVisible(),
                          d.Panel_Detaily->isVisible(),
                          d.Butt_ZobrazitLog->isEnabled()};
            answer(d);
            QVERIFY(!d.isVisible());
        };
    }
    void click(std::function<void()> action)
    {
        // mouseClick delivers its events directly, so the error has been dealt with when click()
        // returns. An answer may call click() again: the earlier action has already ended by
        // throwing, so replacing it here does not destroy a function that is still running.
        clickAction = std::move(action);
        QTest::mouseClick(&button, Qt::LeftButton);
    }
    QString logText() const { return app.log().lines().join(QLatin1Char('\n')); }
    // Reads the log back from disk, whereas logText() asks the log object. Tests use this one to
    // prove that an entry was really saved.
    QString fileText() const
    {
        // readFile gets a path below the temporary folder, so only the last part of the log's full
        // name is kept and the subfolder put before it: SerScope_20070315.except becomes
        // Exceptions/SerScope_20070315.except.
        return QString::fromUtf8(dir.readFile(
            QFileInfo(app.log().fileName()).fileName().prepend(QStringLiteral("Exceptions/"))));
    }
};

// A report dialog on its own, shown, with the diagnostics it reports for.
struct DialogFixture
{
    TempAppDir dir;
    ScriptedDialogs dialogs;
    TVOXApplication app;
    // Counts the calls of the callback given to the dialog. It is declared before dialog, so it
    // exists for as long as the callback can run.
    int logShown = 0;
    TfmVOXException dialog;

    // With details false the dialog comes up without its details button, as it does when no source
    // positions are available. No log window is opened here; the request is only counted in
    // logShown.
    explicit DialogFixture(bool details, const QStringList& params = {})
        : app(params, dir.file("SerScope"), dir.path(), TVOXWindows()),
          dialog(app, details, [this] { ++logShown; })
    {
        ExceptionReport r;
        r.message = QStringLiteral("Soubor nelze zapsat");
        r.type = QStringLiteral("EInOutError ( SerScopeError )");
        // The same text that BuildReport leaves in a position it cannot find, so the dialog gets
        // realistic content without a real throw site.
        for (QString* f : {&r.path, &r.version, &r.sourceFile, &r.line, &r.className, &r.routine,
                           &r.address, &r.senderClass, &r.senderName})
            *f = QStringLiteral("<Unknown>");
        dialog.fill(r);
        dialog.show();
        // Handles the pending show and layout events, so the heights and button positions the
        // tests rely on have settled.
        QCoreApplication::processEvents();
    }
};

} // namespace

class TestExceptionDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Follows one error all the way. The message has two lines so that both the dialog's text and
    // the indented continuation in the log are covered.
    void buttonErrorIsLoggedAndShown()
    {
        Fixture f;
        f.click([] { openPort(QStringLiteral("Port nelze otevřít\nzařízení chybí")); });
        QVERIFY(f.shown);
        QCOMPARE(f.shown->title, QGuiApplication::applicationDisplayName() + " - Vyjímka");
        QCOMPARE(f.shown->message, QStringLiteral("Port nelze otevřít\nzařízení chybí"));
        // The label's text starts with a blank that is not part of the type; the log entry further
        // down has the type without it.
        QCOMPARE(f.shown->type, QStringLiteral(" EInOutError ( SerScopeError )"));
        // The sender's class followed by its base classes up to QObject.
        const QString chain = QStringLiteral("QPushButton > QAbstractButton > QWidget > QObject");
        QCOMPARE(f.shown->senderClass, chain);
        QCOMPARE(f.shown->senderName, QStringLiteral("Butt_Vyslat"));
        QCOMPARE(f.shown->detailsButton, f.debug.locator().available());
        QVERIFY(!f.shown->detailsPanel);
        QVERIFY(f.shown->logButton);
        // File and function names need a map or debug information. Without either the locator
        // reports itself unavailable, and the details button has to be missing too.
        if (f.debug.locator().available()) {
            QCOMPARE(f.shown->sourceFile, QStringLiteral("tst_exceptiondialog.cpp"));
            QVERIFY(f.logText().contains(QStringLiteral("Funkce       : openPort\n")));
        }

        // One kind-3 entry, saved before the dialog came up.
        const QString log = f.fileText();
        // Counting instead of searching also catches an error that is logged twice.
        QCOMPARE(log.count(QStringLiteral("[ VYJIMKA  ] Typ          : EInOutError ( "
                                          "SerScopeError )")),
                 1);
        QVERIFY(log.contains(QStringLiteral("Trida odesil.: ") + chain + QLatin1Char('\n')));
        QVERIFY(log.contains(QStringLiteral("Jmeno odesil.: Butt_Vyslat\n")));
        // The label column "Zprava       : " is 15 characters wide, 13 for the padded name and 2
        // for the colon and blank. The second line is indented by at least that much, and by more
        // in the file, where the log's own prefix stands before the label.
        static const QRegularExpression message(
            QStringLiteral("Zprava       : Port nelze otevřít\n {15,}zařízení chybí\n"));
        QVERIFY(log.contains(message));
        QVERIFY(!log.contains(QStringLiteral("[ POPIS  ]"))); // no note was written
    }

    // SilentAbort ends an operation without telling anybody: no report, no box, no entry. The log
    // is compared with a copy taken before the click, so lines that were already there do not
    // matter.
    void silentAbortProducesNothing()
    {
        Fixture f;
        const QStringList before = f.app.log().lines();
        f.click([] { throw SilentAbort(); });
        QVERIFY(!f.shown);
        QCOMPARE(f.app.log().lines(), before);
        QVERIFY(f.dialogs.asked.isEmpty());
    }

    // The exception entry is saved before the dialog appears, so the note can only follow as an
    // entry of its own once the dialog closes. Two lines are written to check how the second one
    // is aligned.
    void noteIsLoggedWhenTheDialogCloses()
    {
        Fixture f;
        f.answer = [](TfmVOXException& d) {
            QTest::keyClicks(d.Memo_Popis, QStringLiteral("Odpojil jsem kabel"));
            QTest::keyClick(d.Memo_Popis, Qt::Key_Return);
            // keyClicks works through Latin-1 key codes, which have no ě or ř, so this text is
            // inserted directly.
            d.Memo_Popis->insertPlainText(QStringLiteral("během příjmu"));
            QTest::keyClick(d.Memo_Popis, Qt::Key_Escape); // Esc presses "Zavřít"
        };
        f.click([] { throw ConvertError(QStringLiteral("'x' není číslo")); });
        QVERIFY(f.shown);
        const QStringList lines = f.fileText().split(QLatin1Char('\n'));
        // indexOf with a regular expression matches whole lines only, hence the leading ".*" for
        // the prefix before the marker.
        const qsizetype note =
            lines.indexOf(QRegularExpression(".*\\[ POPIS  \\] Odpojil jsem kabel"));
        // indexOf gives -1 when nothing matches. Index 0 would be wrong as well, because the
        // exception's entry comes before the note.
        QVERIFY(note > 0);
        // The continuation line must start with blanks up to the column where the first line's
        // text begins, whatever the width of the prefix.
        const qsizetype column = lines[note].indexOf(QStringLiteral("Odpojil"));
        QCOMPARE(lines[note + 1],
                 QString(column, QLatin1Char(' ')) + QStringLiteral("během příjmu"));
    }

    // Sending must save the note first and only then hand over the log. The check in showModal
    // that the dialog is closed applies here too, so a successful hand-over has to close it.
    void sendMailsTheSavedLogWithTheNote()
    {
        Fixture f;
        QStringList arguments;
        QString logAtHandOver;
        // Takes the place of starting a mail client. The lambda refers to local variables, so the
        // previous hand-over is put back as soon as the click is over and before a check can leave
        // the test.
        const Info::MailHandOver previous = Info::SetMailHandOver(
            [&](const QString&, const QStringList& a, std::function<void(bool)> done) {
                arguments = a;
                // Read at this very moment, because a look at the file after the click could not
                // tell whether the note was saved before or after the hand-over.
                logAtHandOver = f.fileText();
                // Reports that the mail client took the mail.
                done(true);
            });
        f.answer = [](TfmVOXException& d) {
            QTest::keyClicks(d.Memo_Popis, QStringLiteral("Stiskl jsem Vyslat"));
            QTest::mouseClick(d.Butt_Odeslat, Qt::LeftButton);
        };
        f.click([] { throw IoError(QStringLiteral("Zápis selhal")); });
        Info::SetMailHandOver(previous);
        const QString logName = QFileInfo(f.app.log().fileName()).fileName();
        // The argument order is fixed: three for the subject, then --body and its text at 3 and 4,
        // then the attachment and last the address.
        QCOMPARE(arguments.mid(0, 3),
                 (QStringList{"--utf8", "--subject", QStringLiteral("EXCEPTION: ") + logName}));
        QCOMPARE(arguments.at(3), QStringLiteral("--body"));
        // Line feeds only: the mail client's CR LF comes from xdg-email.
        QVERIFY(arguments.at(4).contains(QStringLiteral("Strucny popis:\nStiskl jsem Vyslat\n\n")));
        QVERIFY(!arguments.at(4).contains(QLatin1Char('\r')));
        QCOMPARE(arguments.mid(5),
                 (QStringList{"--attach", f.app.log().fileName(), SERSCOPE_REPORT_ADDRESS}));
        // The note was in the file before the mail client got it.
        QVERIFY(logAtHandOver.contains(QStringLiteral("[ POPIS  ] Stiskl jsem Vyslat")));
    }

    // The log window opened from the modal report takes the user's input, not only the report.
    void logWindowWorksWhileTheReportIsOpen()
    {
        Fixture f;
        bool closedByUser = false;
        f.answer = [&closedByUser](TfmVOXException& d) {
            d.Butt_DetailyClick();
            d.Butt_ZobrazitLogClick();
            TfmVOXLog* log = nullptr;
            // The dialog's click method does not return the log window, so it is looked up among
            // the visible top-level windows.
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* candidate = qobject_cast<TfmVOXLog*>(w); candidate && w->isVisible())
                    log = candidate;
            }
            QVERIFY(log);
            // The click below goes through the native window, which has to be on screen before it
            // can take input.
            QVERIFY(QTest::qWaitForWindowExposed(log));
            // A click through the window system, which drops input to blocked windows.
            QTest::mouseClick(log->windowHandle(), Qt::LeftButton, {},
                              log->Butt_Zavrit->mapTo(log, log->Butt_Zavrit->rect().center()));
            // A QVERIFY in this lambda only leaves the lambda, not the test. The result is
            // therefore carried out in closedByUser, which stays false if an earlier check ended
            // the answer.
            closedByUser = !log->isVisible();
            d.reject();
        };
        f.click([] { throw IoError(QStringLiteral("x")); });
        QVERIFY(f.shown);
        QVERIFY(closedByUser);
    }

    // A second error while the first report's log window is active: that log window becomes
    // the second report's parent and must outlive it.
    void secondReportOverTheLogWindowOpensItsOwnLog()
    {
        Fixture f;
        int reports = 0;
        // Runs twice, the second time nested in the first: the click below raises another error
        // while the first report is still open, and showModal calls this same answer again.
        f.answer = [&f, &reports](TfmVOXException& d) {
            ++reports;
            d.Butt_ZobrazitLogClick();
            // Only the first report raises a further error; without this condition each report
            // would open the next one without end.
            if (reports == 1) {
                auto* log = d.findChild<TfmVOXLog*>();
                QVERIFY(log);
                // Makes the log window the active one, which is what the second report picks as
                // its parent.
                QApplication::setActiveWindow(log);
                f.click([] { throw IoError(QStringLiteral("second")); });
            }
            // The inner report closes first, then the outer one, whose log window must still exist
            // at that point.
            d.reject();
        };
        f.click([] { throw IoError(QStringLiteral("first")); });
        QCOMPARE(reports, 2);
    }

    // The error ends the close like any other operation: the window stays open.
    void windowWhoseCloseFailsStaysOpen()
    {
        // Only its error handler is needed here; the error comes from the window's close event,
        // not from the button.
        Fixture f;
        FailingClose window;
        window.show();
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QVERIFY(f.shown);
        QCOMPARE(f.shown->message, QStringLiteral("Data nelze uložit"));
    }

    // Once closing down has begun, no report dialog may appear. The error goes to an ordinary
    // message box, and the log gets both the exception's entry and the text of the box.
    void errorsWhileClosingDownGoToAPlainBox()
    {
        Fixture f;
        const QString before = QCoreApplication::applicationName();
        // The box takes its caption from the application name, which is shared by the whole
        // process. The old name is put back right after the click, before a check can return
        // early.
        App::SetApplicationTitle();
        f.debug.setClosingDown();
        f.click([] { throw IoError(QStringLiteral("Port nelze zavřít")); });
        QCoreApplication::setApplicationName(before);
        QVERIFY(!f.shown);
        QCOMPARE(f.dialogs.asked.size(), 1);
        QCOMPARE(f.dialogs.asked[0].text, QStringLiteral("Port nelze zavřít"));
        QCOMPARE(f.dialogs.asked[0].kind, MsgKind::Error);
        QCOMPARE(f.dialogs.asked[0].caption, QStringLiteral("Serialscope"));
        QVERIFY(f.logText().contains(QStringLiteral("[ VYJIMKA  ] Typ          : EInOutError")));
        QVERIFY(f.logText().contains(QStringLiteral("[ CHYBA  ] Port nelze zavřít")));
    }

    // A failure while the report is being shown must not vanish or start another report. It ends
    // in one message box and in the log.
    void errorWhileShowingTheDialogIsReported()
    {
        Fixture f;
        f.debug.showModal = [](TfmVOXException&) { throw std::runtime_error("no screen"); };
        f.click([] { throw IoError(QStringLiteral("x")); });
        // The box gets the text with CR LF, while the log splits it into lines, so the log check
        // below looks for the first line only.
        const QString text = QStringLiteral("Error on displaying Exception :\r\n\r\nno screen");
        QCOMPARE(f.dialogs.asked.size(), 1);
        QCOMPARE(f.dialogs.asked[0].text, text);
        QCOMPARE(f.dialogs.asked[0].kind, MsgKind::Custom);
        QVERIFY(f.logText().contains(QStringLiteral("[ INFO   ] Error on displaying Exception :")));
    }

    void previousHandlerComesBack()
    {
        // This handler is installed before the fixture, so TVOXDebug takes over from it and has to
        // bring it back when it is destroyed at the end of the inner block. The count must stay 0
        // while the fixture lives and become 1 with the error reported after it.
        int previousCalls = 0;
        const App::EscapedErrorHandler before =
            App::SetEscapedErrorHandler([&](std::exception_ptr, QObject*) { ++previousCalls; });
        {
            Fixture f;
            f.click([] { throw IoError(QStringLiteral("x")); });
            QVERIFY(f.shown);
            QCOMPARE(previousCalls, 0);
        }
        App::ReportEscapedError(std::make_exception_ptr(IoError(QStringLiteral("y"))), nullptr);
        QCOMPARE(previousCalls, 1);
        // The lambda refers to previousCalls, so it is taken out before that variable goes.
        App::SetEscapedErrorHandler(before);
    }

    void detailsPanelGrowsAndShrinksTheDialog()
    {
        DialogFixture f(true);
        QVERIFY(f.dialog.Butt_Detaily->isVisible());
        QVERIFY(!f.dialog.Panel_Detaily->isVisible());
        // Measured with the panel closed; the dialog has to come back to exactly this height after
        // opening and closing.
        const int closedHeight = f.dialog.height();
        QTest::mouseClick(f.dialog.Butt_Detaily, Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(f.dialog.Panel_Detaily->isVisible());
        QCOMPARE(f.dialog.Butt_Detaily->text(), QStringLiteral("Detaily <<"));
        // At least the panel's own height is added; layout spacing may come on top, hence no exact
        // value.
        QVERIFY(f.dialog.height() >= closedHeight + f.dialog.Panel_Detaily->height());
        QTest::mouseClick(f.dialog.Butt_Detaily, Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(!f.dialog.Panel_Detaily->isVisible());
        QCOMPARE(f.dialog.Butt_Detaily->text(), QStringLiteral("Detaily >>"));
        QCOMPARE(f.dialog.height(), closedHeight);
    }

    void detailsPanelCaptionsItsFields_data()
    {
        // A row gives a value label's object name, the title of the group box it must lie in and
        // the caption beside it. LAB_Radek, for one, belongs to "Informace o výjimce" and is
        // captioned "Řádek".
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("caption");
        const QString application = QStringLiteral("Informace o aplikaci");
        const QString exception = QStringLiteral("Informace o výjimce");
        QTest::newRow("path") << "LAB_Cesta" << application << "Cesta";
        QTest::newRow("version") << "LAB_Verze" << application << "Verze";
        QTest::newRow("file") << "LAB_Soubor" << exception << "Soubor";
        QTest::newRow("line") << "LAB_Radek" << exception << QStringLiteral("Řádek");
        QTest::newRow("class") << "LAB_Trida" << exception << QStringLiteral("Třída");
        QTest::newRow("routine") << "LAB_Metoda" << exception << "Metoda";
        QTest::newRow("address") << "LAB_Addresa" << exception << "Addresa";
        QTest::newRow("sender class")
            << "LAB_TridaOdesil" << exception << QStringLiteral("Třída odesíl.");
        QTest::newRow("sender name")
            << "LAB_JmenoOdesil" << exception << QStringLiteral("Jméno odesíl.");
    }
    void detailsPanelCaptionsItsFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, group);
        QFETCH(QString, caption);
        DialogFixture f(true);
        // Searches inside the panel only, so a label placed elsewhere in the dialog is not found
        // and fails the test.
        auto* value = f.dialog.Panel_Detaily->findChild<QLabel*>(field);
        QVERIFY(value);
        auto* box = qobject_cast<QGroupBox*>(value->parentWidget());
        QVERIFY(box);
        QCOMPARE(box->title(), group);
        auto* form = qobject_cast<QFormLayout*>(box->layout());
        QVERIFY(form);
        // Asks the form layout which caption belongs to the value, so a caption that merely stands
        // nearby does not count.
        auto* label = qobject_cast<QLabel*>(form->labelForField(value));
        QVERIFY(label);
        QCOMPARE(label->text(), caption);
    }

    void withoutSourcePositionsDetailsAreHidden()
    {
        DialogFixture f(false);
        QVERIFY(!f.dialog.Butt_Detaily->isVisible());
        // The label is still filled although the user has no button to reach it.
        QCOMPARE(f.dialog.LAB_Soubor->text(), QStringLiteral("<Unknown>"));
    }

    void logButtonFollowsTheLog_data()
    {
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("log on") << QStringList() << true;
        QTest::newRow("log off") << QStringList{"/NOLOGFILE"} << false;
    }
    void logButtonFollowsTheLog()
    {
        QFETCH(QStringList, params);
        QFETCH(bool, enabled);
        DialogFixture f(true, params);
        QTest::mouseClick(f.dialog.Butt_Detaily, Qt::LeftButton);
        QCOMPARE(f.dialog.Butt_ZobrazitLog->isEnabled(), enabled);
        // A disabled button ignores the click, so with the log off the callback must not run and
        // logShown stays 0.
        QTest::mouseClick(f.dialog.Butt_ZobrazitLog, Qt::LeftButton);
        QCOMPARE(f.logShown, enabled ? 1 : 0);
    }

    void logWindowShowsTheLines()
    {
        // Needs neither error nor report: the window is given a log directly, with one line whose
        // accented letters must survive.
        TempAppDir dir;
        TVOXApplication app({}, dir.file("SerScope"), dir.path(), TVOXWindows());
        app.log().add(LogKind::Info, QStringLiteral("poslední řádek"));
        TfmVOXLog window;
        window.showLog(app.log(), app.title());
        QVERIFY(window.isVisible());
        QVERIFY(!window.isModal());
        QCOMPARE(window.windowTitle(), QStringLiteral("Serscope - Log"));
        // toPlainText separates lines with a line feed, so splitting there must give back exactly
        // the log's lines.
        QCOMPARE(window.Memo_Log->toPlainText().split(QLatin1Char('\n')), app.log().lines());
        QVERIFY(window.Memo_Log->isReadOnly());
        // Whatever fonts the machine has: a fixed-pitch font is asked for and every
        // character takes the same width (a font may be monospaced without saying so).
        QVERIFY(window.Memo_Log->font().fixedPitch());
        const QFontMetrics metrics(window.Memo_Log->font());
        // Each string has ten characters, as has the row of "i" they are measured against. In a
        // proportional font "M" would be wider than "i", and "Š" could come from a substitute font
        // with another width.
        for (const QString& text : {QStringLiteral("MMMMMMMMMM"), QStringLiteral("ŠŠŠŠŠŠŠŠŠŠ"),
                                    QStringLiteral("0000000000"), QStringLiteral("# [ ]  : .")})
            QCOMPARE(metrics.horizontalAdvance(text), metrics.horizontalAdvance("iiiiiiiiii"));
        QTest::mouseClick(window.Butt_Zavrit, Qt::LeftButton);
        QVERIFY(!window.isVisible());
    }

    void printAsksAndPrintsTheImage_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("printed");
        QTest::newRow("yes") << int(mbYes) << true;
        QTest::newRow("no") << int(mbNo) << false;
    }
    void printAsksAndPrintsTheImage()
    {
        QFETCH(int, answer);
        QFETCH(bool, printed);
        DialogFixture f(true);
        // Prints into a PDF file in the temporary folder, so the test needs no real printer.
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(f.dir.file("report.pdf"));
        f.dialog.setPrinter(&printer);
        // Set before the click, because the question is asked and answered while the click is
        // being handled.
        f.dialogs.answer(MsgButton(answer));
        QTest::mouseClick(f.dialog.Butt_Tisk, Qt::LeftButton);
        QCOMPARE(f.dialogs.asked.size(), 1);
        QCOMPARE(f.dialogs.asked[0].text,
                 QStringLiteral("Opravdu si přejete tuto zprávu vytisknout?"));
        QCOMPARE(f.dialogs.asked[0].kind, MsgKind::Confirmation);
        QCOMPARE(f.dialogs.asked[0].buttons, MsgButtons(mbYes | mbNo));
        const QByteArray pdf = f.dir.readFile("report.pdf");
        // One check serves both rows: after a yes the file starts like a PDF, after a no it must
        // not.
        QCOMPARE(pdf.startsWith("%PDF"), printed);
        if (printed)
            QVERIFY(pdf.contains("/Image")); // the dialog's picture
    }
};

// Written out instead of using QTEST_MAIN because errors here leave Qt event handlers, which a
// plain QApplication does not catch. The tests have to run under the program's own application
// class.
int main(int argc, char** argv)
{
    SerScopeApplication app(argc, argv);
    // The report's title is compared with this name followed by " - Vyjímka".
    QApplication::setApplicationDisplayName(QStringLiteral("Serialscope"));
    TestExceptionDialog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_exceptiondialog.moc"
