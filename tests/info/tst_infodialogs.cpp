/*
 * Checks the about, licence, news and bug report dialogs through their own widgets, and the main
 * window's choice of when to show the news. Tests that touch files first make a temporary program
 * folder and fill it, because the news dialog reads its text and its setting while it is
 * constructed. Links, mail and escaped errors go to recorders set up for one test; the previous
 * handling comes back afterwards, so one test does not affect the next.
 */
#include "app/THlavni.h"
#include "base/core/AppDir.h"
#include "base/core/Application.h"
#include "base/core/Conversions.h"
#include "base/core/Errors.h"
#include "base/core/IniFile.h"
#include "diagnostics/core/ComposeMail.h"
#include "diagnostics/core/TVOXApplication.h"
#include "info/core/AboutValues.h"
#include "info/widgets/TDlg_About.h"
#include "info/widgets/TDlg_Changes.h"
#include "info/widgets/TDlg_ReportBug.h"
#include "info/widgets/TFrm_Licence.h"

#include "support/ScriptedDialogs.h"
#include "support/TempAppDir.h"

// Qt
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QtTest>

namespace {

// The byte E9 is é in code page 1250, and the braces end the bold text after the first line. The
// expected plain text is therefore "Verze 2.0", a line break and "Nové funkce"; the last \par adds
// no third line.
const QByteArray kNews = "{\\rtf1\\ansi\\ansicpg1250{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 "
                         "{\\b Verze 2.0}\\par Nov\\'e9 funkce\\par}";

// Read from the running test program's own file, so the expected version follows the build.
QString currentVersion()
{
    return Conv::FileVersionText(QCoreApplication::applicationFilePath(),
                                 QStringLiteral("040504E2"), QStringLiteral("FileVersion"));
}

// Records the addresses given to the desktop's default handler.
class UrlRecorder : public QObject
{
    Q_OBJECT
public:
    // Qt calls the handler by its name, so open has to stay a slot that takes a QUrl.
    UrlRecorder()
    {
        for (const char* scheme : {"http", "https", "mailto"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    // Takes the schemes back, so links opened by later tests do not look for this recorder.
    ~UrlRecorder() override
    {
        for (const char* scheme : {"http", "https", "mailto"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

// Records what would go to the mail client.
struct CapturedMail
{
    QStringList arguments;
    // Initialising this member is what installs the recorder, and the value kept is the handler it
    // replaces. The lambda holds `this`, so the object must stay where it was made while mail can
    // be sent.
    Info::MailHandOver previous = Info::SetMailHandOver(
        [this](const QString&, const QStringList& a, std::function<void(bool)> done) {
            arguments = a;
            // Reports success at once, within the call, so a test can check the dialog straight
            // after its click.
            done(true);
        });
    ~CapturedMail() { Info::SetMailHandOver(previous); }
};

} // namespace

class TestInfoDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void versionSplitsIntoItsParts_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("four numbers") << "2.5.7.31" << QStringList{"2.5", "7", "31"};
        QTest::newRow("three numbers") << "1.0.2" << QStringList{"1.0", "2", ""};
        QTest::newRow("empty") << "" << QStringList{"", "", ""};
    }
    void versionSplitsIntoItsParts()
    {
        QFETCH(QString, version);
        QFETCH(QStringList, parts);
        QString release;
        QString publication;
        QString build;
        Info::SplitVersion(version, release, publication, build);
        QCOMPARE((QStringList{release, publication, build}), parts);
    }

    // The expected values come from the reader the program has for them, so this test is about
    // each value reaching its own label. The product must also be non-empty, or equal empty texts
    // could pass for a match.
    void aboutShowsTheIdentityValues()
    {
        TDlg_About about;
        const Info::AboutValues v = Info::ReadAboutValues(QCoreApplication::applicationFilePath());
        QCOMPARE(about.LAB_Produkt->text(), v.product);
        QVERIFY(!about.LAB_Produkt->text().isEmpty());
        QCOMPARE(about.LAB_Popis->text(), v.description);
        // The three labels joined with dots must give the whole version again, which shows that
        // splitting it lost nothing.
        QCOMPARE(about.LAB_Verze->text() + QLatin1Char('.') + about.LAB_Zverejneni->text() +
                     QLatin1Char('.') + about.LAB_Sestaveni->text(),
                 currentVersion());
        QCOMPARE(about.LAB_Firma->text(), v.company);
        QCOMPARE(about.LAB_Autor->text(), v.author);
        QCOMPARE(about.LAB_Datum->text(), v.date);
        QCOMPARE(about.LAB_Adresa->text(), v.address);
        QCOMPARE(about.LAB_Telefon->text(), v.phone);
    }

    void linksGoToTheDesktopsHandler()
    {
        UrlRecorder recorder;
        TDlg_About about;
        const Info::AboutValues v = Info::ReadAboutValues(QCoreApplication::applicationFilePath());
        about.LAB_WEBClick();
        about.LAB_EmailClick();
        // The mail link always opens, the web link only if there is a web address, so one or two
        // addresses are recorded. Mail was clicked second and is therefore the last.
        QCOMPARE(recorder.opened.size(), v.web.isEmpty() ? 1 : 2);
        QCOMPARE(recorder.opened.last(), QUrl(QStringLiteral("mailto:") + v.email));
        // fromUserInput adds a scheme where the address has none; without one none of the
        // recorder's schemes would match.
        if (!v.web.isEmpty())
            QCOMPARE(recorder.opened.first(), QUrl::fromUserInput(v.web));
    }

    // The two windows are closed one after the other, each by its own button. The licence window
    // is only hidden, not deleted, so its pointer can still be asked afterwards.
    void licenceWindowShowsAndHides()
    {
        TDlg_About about;
        about.show();
        about.LAB_LicenceClick();
        TFrm_Licence* licence = about.Frm_Licence;
        QVERIFY(licence->isVisible());
        QCOMPARE(licence->windowTitle(), QStringLiteral("Licenční ujednání ..."));
        QVERIFY(licence->windowFlags().testFlag(Qt::Tool));
        QVERIFY(licence->Memo_Licence->isReadOnly());
        QVERIFY(licence->Memo_Licence->toPlainText().contains(QStringLiteral("LICENČNÍ")));
        QTest::mouseClick(licence->Butt_OK, Qt::LeftButton);
        QVERIFY(!licence->isVisible());
        QTest::mouseClick(about.Butt_OK, Qt::LeftButton);
        QVERIFY(!about.isVisible());
    }

    void newsDialogShowsTheFileAndWritesTheBoxAtOnce()
    {
        TempAppDir dir;
        // Written before the dialog is made, as the constructor loads the text.
        dir.writeFile("SerScope.rtf", kNews);
        TDlg_Changes news;
        QCOMPARE(news.size(), QSize(790, 523));
        QVERIFY(news.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(news.RE_Novinky->isReadOnly());
        QCOMPARE(news.RE_Novinky->toPlainText(), QStringLiteral("Verze 2.0\nNové funkce"));
        const QTextBlock first = news.RE_Novinky->document()->firstBlock();
        // The first fragment of each block is enough to show that bold ends with the first line.
        QCOMPARE(first.begin().fragment().charFormat().fontWeight(), int(QFont::Bold));
        QCOMPARE(first.next().begin().fragment().charFormat().fontWeight(), int(QFont::Normal));
        QVERIFY(news.CB_ZobrazovatNovinky->isChecked()); // default
        news.show();
        QTest::mouseClick(news.CB_ZobrazovatNovinky, Qt::LeftButton);
        // Escape closes the dialog but must not take back the change to the box.
        QTest::keyClick(&news, Qt::Key_Escape);
        QVERIFY(!news.isVisible());
        // A separate IniFile reads the file itself, so a value held only in the program's memory
        // would not pass.
        IniFile onDisk(dir.file("SerScope.INI"));
        QCOMPARE(onDisk.readString("Booleans", "ShowChangesDlgAfterUpdate"), QStringLiteral("0"));
        // A second dialog starts from the stored value, not from the default seen above.
        TDlg_Changes again;
        QVERIFY(!again.CB_ZobrazovatNovinky->isChecked());
    }

    // A missing file must not stop the dialog from being built: the error goes to the handler for
    // escaped errors, with the dialog as its receiver, and the text stays empty.
    void missingNewsFileIsReportedAndTheViewStaysEmpty()
    {
        TempAppDir dir;
        QStringList reported;
        QObject* sender = nullptr;
        const App::EscapedErrorHandler previous =
            App::SetEscapedErrorHandler([&](std::exception_ptr error, QObject* receiver) {
                sender = receiver;
                try {
                    // Rethrowing is the way to reach the type inside an exception_ptr. Only an
                    // IoError is recorded; another type would leave the handler.
                    std::rethrow_exception(error);
                } catch (const IoError& e) {
                    reported.append(e.message());
                }
            });
        TDlg_Changes news;
        // Put back before the checks, because a failed check returns from the test at once and
        // would leave a handler that refers to local variables already gone.
        App::SetEscapedErrorHandler(previous);
        QCOMPARE(reported.size(), 1);
        QVERIFY(reported[0].contains(QStringLiteral("SerScope.rtf")));
        QCOMPARE(sender, &news);
        QVERIFY(news.RE_Novinky->toPlainText().isEmpty());
    }

    // A news file longer than 512 KiB is shown up to there, with a note that it was cut.
    void newsFileIsReadUpToItsLimit()
    {
        TempAppDir dir;
        QByteArray news;
        // Stops just past 600 KiB, well over the limit. The numbered lines make the start and the
        // end of the text easy to tell apart.
        for (int i = 0; news.size() <= 600 * 1024; ++i)
            news += "Oprava " + QByteArray::number(i) + "\r\n";
        dir.writeFile("SerScope.rtf", news);
        TDlg_Changes dialog;
        const QTextDocument& document = *dialog.RE_Novinky->document();
        QCOMPARE(document.firstBlock().text(), QStringLiteral("Oprava 0"));
        QCOMPARE(document.lastBlock().text(),
                 QStringLiteral("(Soubor je delší než 512 KiB, zobrazen je jen jeho začátek.)"));
        // The limit is 524288 characters, and the extra 100 leave room for the added note.
        QVERIFY(document.characterCount() <= 512 * 1024 + 100);
        // The last line has the highest number, so no earlier line contains its text and finding
        // it would mean that the end was read.
        QVERIFY(!dialog.RE_Novinky->toPlainText().contains(
            QString::fromLatin1(news.trimmed().split('\n').last().trimmed())));
    }

    // Breaking a very long word at word boundaries takes time that grows with the square of
    // its length: such text is broken anywhere.
    void longWordsAreBrokenAnywhere_data()
    {
        QTest::addColumn<QByteArray>("news");
        QTest::addColumn<int>("wrap");
        QTest::newRow("words") << kNews << int(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // The blank before the brace separates two words of 800 letters, so word wrapping stays.
        // In the last row there is no blank, and the same letters form one word of 1600 across two
        // formats, which must be measured as a whole.
        QTest::newRow("long words in separate runs")
            << "{\\rtf1 " + QByteArray(800, 'a') + " {\\b " + QByteArray(800, 'b') + "}}"
            << int(QTextOption::WrapAtWordBoundaryOrAnywhere);
        QTest::newRow("a word of 2000 letters")
            << QByteArray(2000, 'x') << int(QTextOption::WrapAnywhere);
        QTest::newRow("a word across formats")
            << "{\\rtf1 " + QByteArray(800, 'a') + "{\\b " + QByteArray(800, 'b') + "}}"
            << int(QTextOption::WrapAnywhere);
    }
    void longWordsAreBrokenAnywhere()
    {
        QFETCH(QByteArray, news);
        QFETCH(int, wrap);
        TempAppDir dir;
        dir.writeFile("SerScope.rtf", news);
        TDlg_Changes dialog;
        QCOMPARE(int(dialog.RE_Novinky->wordWrapMode()), wrap);
        // Checked in both places, as the view's mode and the option its document lays text out
        // with could differ.
        QCOMPARE(int(dialog.RE_Novinky->document()->defaultTextOption().wrapMode()), wrap);
    }

    // Copied from Windows, the news file may be spelled in capitals.
    void newsFileIsFoundInAnyLetterCase()
    {
        // Where file names are case-sensitive this is another name than SerScope.rtf, so opening
        // that exact name would fail.
        TempAppDir dir;
        dir.writeFile("SERSCOPE.RTF", kNews);
        TDlg_Changes news;
        QCOMPARE(news.RE_Novinky->toPlainText(), QStringLiteral("Verze 2.0\nNové funkce"));
    }

    // THlavni decides when the news are due; the news dialog comes up when they are.
    void newsAfterStart_data()
    {
        QTest::addColumn<QString>("stored");      // "-": no SERSCOPEVersion yet
        QTest::addColumn<QString>("showSetting"); // "-": key absent
        QTest::addColumn<bool>("shown");
        // With neither key stored the news are shown, so the setting has to count as on when it is
        // absent.
        QTest::newRow("first start") << "-"
                                     << "-" << true;
        QTest::newRow("new version") << "0.9.0.1"
                                     << "1" << true;
        QTest::newRow("new version, switched off") << "0.9.0.1"
                                                   << "0" << false;
        // The setting is on here, yet an unchanged version alone keeps the news away.
        QTest::newRow("same version") << currentVersion() << "1" << false;
    }
    void newsAfterStart()
    {
        QFETCH(QString, stored);
        QFETCH(QString, showSetting);
        QFETCH(bool, shown);
        TempAppDir dir;
        dir.writeFile("SerScope.rtf", kNews);
        QByteArray ini;
        if (showSetting != "-")
            ini += "[Booleans]\r\nShowChangesDlgAfterUpdate=" + showSetting.toLatin1() + "\r\n";
        if (stored != "-")
            ini += "[Values]\r\nSERSCOPEVersion=" + stored.toLatin1() + "\r\n";
        dir.writeFile("SerScope.INI", ini);
        // Opened only after the file is written, so the window decides by the values of this row.
        App::OpenProgramSettings();
        ScriptedDialogs dialogs;
        THlavni window(nullptr);
        // Calls the timer's slot directly, so the test need not wait for the timer.
        window.TimerAfterStartTimer();
        const auto* news = window.findChild<TDlg_Changes*>();
        // A dialog never created and one that is hidden both count as not shown.
        QCOMPARE(news && news->isVisible(), shown);
        // The version is stored in every row, also when the news are switched off.
        QCOMPARE(App::ProgramSettings().readString("Values", "SERSCOPEVersion"), currentVersion());
        // Hidden by hand, as a dialog still open from the first call would look like news shown
        // again by the second.
        if (news)
            const_cast<TDlg_Changes*>(news)->hide();
        window.TimerAfterStartTimer(); // the next start: no news
        news = window.findChild<TDlg_Changes*>();
        QVERIFY(!news || !news->isVisible());
    }

    void helpMenuShowsTheDialogs()
    {
        TempAppDir dir;
        dir.writeFile("SerScope.rtf", kNews);
        ScriptedDialogs dialogs;
        // Made before the window, and so destroyed after it; the report dialog works with the
        // application object.
        TVOXApplication app({QStringLiteral("/NOLOGFILE")}, dir.file("SerScope"), dir.path(),
                            TVOXWindows());
        THlavni window(nullptr);
        window.Menu_Napoveda_About->trigger();
        auto* about = window.findChild<TDlg_About*>();
        // The about and news dialogs block the main window while open, so each is hidden before
        // the next menu item is used. The report is not modal and leaves the window usable.
        QVERIFY(about && about->isVisible() && about->isModal());
        about->hide();
        QVERIFY(!window.findChild<TDlg_Changes*>()); // created on first use
        window.Menu_Napoveda_Novinky->trigger();
        auto* news = window.findChild<TDlg_Changes*>();
        QVERIFY(news && news->isVisible() && news->isModal());
        news->hide();
        window.Menu_Nastroje_ReportBug->trigger();
        auto* report = window.findChild<TDlg_ReportBug*>();
        QVERIFY(report && report->isVisible() && !report->isModal());
    }

    void reportDialogMailsTheReportAndKeepsTheText()
    {
        TempAppDir dir;
        TVOXApplication app({QStringLiteral("/NOLOGFILE")}, dir.file("SerScope"), dir.path(),
                            TVOXWindows());
        TDlg_ReportBug report(app);
        QCOMPARE(report.windowTitle(), QStringLiteral("Hlášení chyby / připomínky"));
        QCOMPARE(report.CB_TypHlaseni->currentText(), QStringLiteral("Chyba"));
        QCOMPARE(report.CB_TypHlaseni->count(), 4);
        report.show();
        // A widget reports focus only in an active window, so the check below has to wait for
        // that.
        QVERIFY(QTest::qWaitForWindowActive(&report));
        QVERIFY(report.Memo_Text->hasFocus());
        // This text is not one of the four entries. Only an editable box takes it, which the mail
        // body proves further down.
        report.CB_TypHlaseni->setCurrentText(QStringLiteral("Pochvala")); // typed freely
        report.Memo_Text->setPlainText(QStringLiteral("Všechno funguje."));
        // Set up before the click, so nothing reaches a real mail client. Declared after the
        // dialog, it also gives the previous handler back before the dialog is destroyed.
        CapturedMail mail;
        QTest::mouseClick(report.Butt_Odeslat, Qt::LeftButton);
        QVERIFY(!report.isVisible());
        // Item 2 holds the subject, item 4 the body and the last one the recipient. value() gives
        // an empty text for a list that is too short, so the comparison fails without a crash.
        QCOMPARE(mail.arguments.value(2), QStringLiteral("REPORT: Serscope ") + app.version());
        const QString body = mail.arguments.value(4);
        QVERIFY(body.contains(QStringLiteral("Typ hlášení  : Pochvala\n")));
        QVERIFY(body.contains(QStringLiteral("\nVšechno funguje.\n")));
        QVERIFY(!body.contains(QLatin1Char('\r'))); // xdg-email adds the CR of each line end
        QCOMPARE(mail.arguments.last(), QStringLiteral(SERSCOPE_REPORT_ADDRESS));
        // Shown again: the same text, all of it selected.
        report.show();
        QCOMPARE(report.Memo_Text->toPlainText(), QStringLiteral("Všechno funguje."));
        // With everything selected, typing replaces the old report, while Escape leaves it in
        // place.
        QCOMPARE(report.Memo_Text->textCursor().selectedText(), QStringLiteral("Všechno funguje."));
        // Sent to the text field, which must let the key through to the dialog.
        QTest::keyClick(report.Memo_Text, Qt::Key_Escape);
        QVERIFY(!report.isVisible());
    }
};

// Widgets need a full QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestInfoDialogs)
#include "tst_infodialogs.moc"
