/*
 * Drives the protocol window through real widgets, mostly by mouse and key events, with settings
 * in a temporary folder and message boxes answered by a script. A typical test writes the page
 * files, calls shown(), opens a field by double click, edits it in the change window and then
 * checks the field list, the result texts, the book behind them and the stored file. Page files
 * must be written before shown(), since the window reads them when it first appears. Sending is
 * observed through RecordingTarget. The last test goes through THlavni, which owns a protocol
 * window of its own.
 */
#include "app/THlavni.h"
#include "base/core/AppDir.h"
#include "base/core/Conversions.h"
#include "base/core/Errors.h"
#include "base/core/IniFile.h"
#include "protocols/core/ProtocolSendTarget.h"
#include "protocols/widgets/ChangeWindow.h"
#include "protocols/widgets/TFrm_Protokoly.h"

#include "support/ScriptedDialogs.h"
#include "support/TempAppDir.h"

// Qt
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
// std
#include <memory>

using namespace Proto;

namespace {

// Records what the window hands on. It stands for every state of the port (open, closed or
// the send held back): the window does not look at the outcome of a send.
class RecordingTarget : public ProtocolSendTarget
{
public:
    // Calls are kept in order, so a test can compare the whole sequence of frames and not just the
    // last.
    void sendHex(const QString& hex) override { sent.append(hex); }
    void copyToComposer(const QString& frameHex) override { copied.append(frameHex); }
    QStringList sent;
    QStringList copied;
};

// The built-in Tremo3 frame AA...AB sits in the data field of the built-in ModBus page: CC 00 in
// front, the new CRC 53 6F behind.
const QString kTremo3InModBus = QStringLiteral("CC00AA00000000000100AB536F");

} // namespace

class TestFrmProtokoly : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before every test and every data row, so each starts with an empty
    // settings folder and no recorded questions.
    void init()
    {
        m_dir = std::make_unique<TempAppDir>();
        QDir().mkpath(m_dir->file("Protokoly"));
        m_dialogs = std::make_unique<ScriptedDialogs>();
    }
    // The window goes first, so that it does not outlive the dialogs and the folder it was set up
    // with.
    void cleanup()
    {
        m_frm.reset();
        m_dialogs.reset();
        m_dir.reset();
    }

    void firstShowingBuildsEveryPageAndEndsOnTheFirst()
    {
        m_dir->writeFile("Protokoly/ModBus.ini", "[Items]\r\n0=01\r\n1=03\r\n2=00000001\r\n");
        TFrm_Protokoly& frm = shown();
        QCOMPARE(frm.windowTitle(), QStringLiteral("Protokoly"));
        QCOMPARE(frm.size(), QSize(556, 357));
        const QStringList captions{"Tremo - Korva", "Tremo - servisní", "Conel", "Tremo2", "Tremo3",
                                   "KVT01",         "ModBus",           "Satel"};
        QCOMPARE(frm.PageControl->count(), 8);
        // Page numbers double as tab indexes and as indexes into the per-page arrays, so the order
        // of the captions above has to follow the page numbers.
        for (int p = 0; p < PageCount; ++p) {
            QCOMPARE(frm.PageControl->tabText(p), captions[p]);
            QVERIFY(frm.LabTo[size_t(p)]->text().contains(QStringLiteral("Žádném")));
            // Only pages with a counter own a check box; for the others the entry is null and must
            // be tested before use.
            QCOMPARE(frm.AutoInc[size_t(p)] != nullptr, Page(p).hasAutoInc());
            if (QCheckBox* box = frm.AutoInc[size_t(p)])
                QVERIFY(box->isChecked());
        }
        QTableWidget* modbus = frm.Lists[ModBus];
        QCOMPARE(modbus->objectName(), QStringLiteral("ModBusList"));
        QCOMPARE(modbus->horizontalHeaderItem(1)->text(), QStringLiteral("Obsah HEX"));
        QCOMPARE(modbus->item(2, 1)->text(), QStringLiteral("00000001"));
        QCOMPARE(modbus->item(3, 1)->text(), QStringLiteral("84")); // built with the stored data
        QCOMPARE(frm.activePage(), 0);
        QCOMPARE(frm.VysledekHEX->toPlainText(), QStringLiteral("023039205F03373704"));
        // Control bytes show as their hex values.
        QCOMPARE(frm.VysledekASC->toPlainText(), QStringLiteral("0209 _037704"));
        // The ASCII column shows control bytes as pictures.
        QCOMPARE(frm.Lists[TremoKorva]->item(0, 2)->text(), QString(QChar(0x2402)));
    }

    // Row 3 of ModBus is the computed "CRC H". A computed field cannot be edited, since the next
    // build would overwrite whatever was typed.
    void fixedFieldShowsTheNoticeInsteadOfTheChangeWindow()
    {
        TFrm_Protokoly& frm = shown();
        doubleClickRow(frm, ModBus, 3);
        QVERIFY(!frm.ZmenitObsahWin->isVisible());
        QVERIFY(frm.Panel_NelzeEditovat->isVisible());
        QCOMPARE(frm.Panel_NelzeEditovat->text(),
                 QStringLiteral("Položku: \"CRC H\" nelze editovat !!"));
        QVERIFY(frm.NelzeEditovatTimer->isActive());
        QCOMPARE(frm.NelzeEditovatTimer->interval(), 1000);
        // Called directly so the test need not wait for the second to pass. The handler has to
        // stop the timer as well as hide the panel.
        frm.NoticeTimerTimer();
        QVERIFY(!frm.Panel_NelzeEditovat->isVisible());
        QVERIFY(!frm.NelzeEditovatTimer->isActive());
        // A click on the notice shows it again for a second; an editable row hides it.
        QTest::mouseClick(frm.Panel_NelzeEditovat, Qt::LeftButton);
        QVERIFY(frm.NelzeEditovatTimer->isActive());
        doubleClickRow(frm, ModBus, 2);
        QVERIFY(!frm.Panel_NelzeEditovat->isVisible());
        QVERIFY(!frm.NelzeEditovatTimer->isActive());
        QVERIFY(frm.ZmenitObsahWin->isVisible());
        QCOMPARE(frm.ZmenitObsahWin->windowTitle(), QStringLiteral("Změnit obsah pro: Data"));
        QCOMPARE(frm.ZmenitObsahWin->TextToChngHex->text(), QStringLiteral("00"));
    }

    void applyStoresTheFieldAndRebuilds()
    {
        TFrm_Protokoly& frm = shown();
        openField(frm, TremoKorva, 5);
        // The mode is set explicitly because a build on this page leaves ASCII mode on, which
        // disables the HEX edit. The same step is repeated below after the first apply.
        RB(frm, ChangeMode::Hex);
        typeHex(frm, "41");
        QTest::mouseClick(frm.ZmenitObsahWin->Butt_Zmenit, Qt::LeftButton);
        // One data byte raises the length from 09 to 0A (30 41) and changes the check value from
        // 77 to 4E (34 45).
        QCOMPARE(frm.VysledekHEX->toPlainText(), QStringLiteral("023041205F4103344504"));
        QVERIFY(frm.ZmenitObsahWin->isVisible());
        QCOMPARE(IniFile(m_dir->file("Protokoly/TremoKorva.ini")).readString("Items", "5"), "41");
        // An empty text is a frame without data; Enter applies and closes.
        openField(frm, TremoKorva, 5);
        RB(frm, ChangeMode::Hex);
        typeHex(frm, "");
        QTest::keyClick(frm.ZmenitObsahWin->TextToChngHex, Qt::Key_Return);
        QVERIFY(!frm.ZmenitObsahWin->isVisible());
        QCOMPARE(frm.VysledekHEX->toPlainText(), QStringLiteral("023039205F03373704"));
        // An empty value must be stored as a present key. A missing key would bring back the
        // built-in content on the next start, so existence is checked apart from the value.
        QVERIFY(IniFile(m_dir->file("Protokoly/TremoKorva.ini")).valueExists("Items", "5"));
        // The default "X" tells an empty stored value from a missing key.
        QCOMPARE(IniFile(m_dir->file("Protokoly/TremoKorva.ini")).readString("Items", "5", "X"),
                 QString());
        QVERIFY(m_dialogs->asked.isEmpty());
    }

    void invalidHexIsRefused()
    {
        TFrm_Protokoly& frm = shown();
        openField(frm, ModBus, 2);
        // One digit is half a byte. The refusal comes before anything is stored: the list still
        // shows 00 and no page file has been made.
        typeHex(frm, "4");
        QTest::mouseClick(frm.ZmenitObsahWin->Butt_ZmenitAZavrit, Qt::LeftButton);
        QCOMPARE(m_dialogs->asked.size(), 1);
        QCOMPARE(m_dialogs->asked[0].text, QStringLiteral("Chybný formát HEX !!"));
        QCOMPARE(m_dialogs->asked[0].kind, MsgKind::Error);
        QCOMPARE(m_dialogs->asked[0].buttons, MsgButtons(mbOk));
        QVERIFY(frm.ZmenitObsahWin->isVisible());
        QCOMPARE(frm.Lists[ModBus]->item(2, 1)->text(), QStringLiteral("00"));
        QVERIFY(!QFile::exists(m_dir->file("Protokoly/ModBus.ini")));
    }

    // Follows one field through typing, picking and reopening. The sections are named after the
    // field index and the kind, so [2_Asc] belongs to field 2 of the page.
    void typingAndPickingSetTheTemplateTag()
    {
        m_dir->writeFile("Protokoly/ModBus.ini", "[2_Asc]\r\nPozdrav=Ahoj\r\n");
        m_dir->writeFile("Protokoly/TremoServisni.ini", "[3_Asc]\r\nPozdrav=Ahoj\r\n");
        TFrm_Protokoly& frm = shown();
        openField(frm, ModBus, 2);
        RB(frm, ChangeMode::Ascii);
        QTest::keyClicks(frm.ZmenitObsahWin->TextToChngAsc, "ABC");
        // The field held 00, shown as one picture character, and the typed letters went in after
        // it, hence the leading 00.
        QCOMPARE(frm.ZmenitObsahWin->TextToChngHex->text(), QStringLiteral("00414243"));
        retype(frm.ZmenitObsahWin->TextToChngAsc, "ABC");
        QCOMPARE(frm.ZmenitObsahWin->TextToChngHex->text(), QStringLiteral("414243"));
        QTest::mouseClick(frm.ZmenitObsahWin->Butt_Zmenit, Qt::LeftButton);
        QCOMPARE(frm.book().fields(ModBus)[2].hex, QStringLiteral("414243"));
        QCOMPARE(frm.book().fields(ModBus)[2].templateTag, QString());

        RB(frm, ChangeMode::Ascii); // the build switched to HEX mode
        QTest::mouseClick(frm.ZmenitObsahWin->Butt_AscSablony, Qt::LeftButton);
        // Index 0 of the picker arrays is the HEX kind, index 1 the ASCII kind.
        QTreeWidget* list = frm.ZmenitObsahWin->PickerList[1];
        QVERIFY(frm.ZmenitObsahWin->PickerWin[1]->isVisible());
        QCOMPARE(frm.ZmenitObsahWin->PickerWin[1]->windowTitle(),
                 QStringLiteral("ModBus, Data, ASCII"));
        QCOMPARE(list->topLevelItemCount(), 1);
        // The current text "ABC" matches no template, so the picker falls back to the first row,
        // and OK can be used at once.
        QCOMPARE(list->currentItem()->text(0), QStringLiteral("Pozdrav"));
        QVERIFY(frm.ZmenitObsahWin->PickerOk[1]->isEnabled());
        QTest::mouseClick(frm.ZmenitObsahWin->PickerOk[1], Qt::LeftButton);
        QVERIFY(!frm.ZmenitObsahWin->PickerWin[1]->isVisible());
        QCOMPARE(frm.ZmenitObsahWin->TextToChngAsc->text(), QStringLiteral("Ahoj"));
        QCOMPARE(frm.ZmenitObsahWin->VybranaSablona_Asc->text(), QStringLiteral("Pozdrav"));
        QTest::mouseClick(frm.ZmenitObsahWin->Butt_ZmenitAZavrit, Qt::LeftButton);
        QCOMPARE(frm.book().fields(ModBus)[2].templateTag, QStringLiteral("Asc: Pozdrav"));
        // The tip is the bare template name, without the "Asc: " prefix that the tag carries.
        QCOMPARE(frm.Lists[ModBus]->item(2, 0)->toolTip(), QStringLiteral("Pozdrav"));

        // Reopened, the field's tag selects ASCII mode and names the template.
        openField(frm, ModBus, 2);
        QVERIFY(frm.ZmenitObsahWin->RB_Asc->isChecked());
        QCOMPARE(frm.ZmenitObsahWin->VybranaSablona_Asc->text(), QStringLiteral("Pozdrav"));

        // "Tremo - servisní" shows no tip.
        openField(frm, TremoServisni, 3);
        RB(frm, ChangeMode::Ascii);
        // The slots are called directly here; the clicks were covered above.
        frm.ZmenitObsahWin->ShowPicker(TemplateKind::Ascii);
        frm.ZmenitObsahWin->PickerOkClick(TemplateKind::Ascii);
        QTest::mouseClick(frm.ZmenitObsahWin->Butt_ZmenitAZavrit, Qt::LeftButton);
        QCOMPARE(frm.book().fields(TremoServisni)[3].templateTag, QStringLiteral("Asc: Pozdrav"));
        QCOMPARE(frm.Lists[TremoServisni]->item(3, 0)->toolTip(), QString());
    }

    // Building can change the mode of the open change window: Tremo - Korva ends in ASCII mode,
    // ModBus and Satel in HEX mode.
    void modeAfterABuildDependsOnThePage_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("field");
        QTest::addColumn<bool>("ascii");
        QTest::newRow("Tremo - Korva") << int(TremoKorva) << 3 << true;
        QTest::newRow("ModBus") << int(ModBus) << 0 << false;
        QTest::newRow("Satel") << int(Satel) << 8 << false;
    }
    void modeAfterABuildDependsOnThePage()
    {
        QFETCH(int, page);
        QFETCH(int, field);
        QFETCH(bool, ascii);
        TFrm_Protokoly& frm = shown();
        openField(frm, page, field);
        // Starts from the opposite mode, so the check fails if the build leaves the mode alone.
        RB(frm, ascii ? ChangeMode::Hex : ChangeMode::Ascii);
        QTest::mouseClick(frm.ZmenitObsahWin->Butt_Zmenit, Qt::LeftButton);
        QCOMPARE(frm.ZmenitObsahWin->RB_Asc->isChecked(), ascii);
        QCOMPARE(frm.ZmenitObsahWin->TextToChngAsc->isEnabled(), ascii);
        QCOMPARE(frm.ZmenitObsahWin->TextToChngHex->isEnabled(), !ascii);
    }

    void pickerWithoutTemplatesCannotBeConfirmed()
    {
        TFrm_Protokoly& frm = shown();
        openField(frm, Satel, 8);
        RB(frm, ChangeMode::Hex);
        QTest::mouseClick(frm.ZmenitObsahWin->Butt_HexSablony, Qt::LeftButton);
        QVERIFY(frm.ZmenitObsahWin->PickerWin[0]->isVisible());
        QCOMPARE(frm.ZmenitObsahWin->PickerList[0]->topLevelItemCount(), 0);
        // With an empty list there is no current row, so OK has to stay disabled.
        QVERIFY(!frm.ZmenitObsahWin->PickerOk[0]->isEnabled());
        // Switching the mode hides the other kind's picker.
        RB(frm, ChangeMode::Ascii);
        QVERIFY(!frm.ZmenitObsahWin->PickerWin[0]->isVisible());
    }

    // Walks through naming a template: refused name, accepted name, offer in the right field only,
    // and abandoning the naming by hiding the window.
    void savingATemplateOffersItAgain()
    {
        m_dir->writeFile("Protokoly/TremoKorva.ini",
                         "[5_HEX]\r\nold=01\r\n[4_HEX]\r\nother=02\r\n");
        TFrm_Protokoly& frm = shown();
        openField(frm, TremoKorva, 5);
        RB(frm, ChangeMode::Hex);
        typeHex(frm, "414243");
        QTest::mouseClick(frm.ZmenitObsahWin->Butt_Ulozit, Qt::LeftButton);
        QVERIFY(frm.ZmenitObsahWin->NazevNovePolozky_Win->isVisible());
        // The change window is disabled while a name is asked for, so each way out of the naming
        // window has to enable it again.
        QVERIFY(!frm.ZmenitObsahWin->isEnabled());
        // The names offered come from this field's own section [5_HEX]; the template stored for
        // field 4 must not appear.
        QCOMPARE(frm.ZmenitObsahWin->NazevNovePolozky->count(), 1);
        QCOMPARE(frm.ZmenitObsahWin->NazevNovePolozky->itemText(0), QStringLiteral("old"));
        QCOMPARE(frm.ZmenitObsahWin->NazevNovePolozky->currentText(), QString());

        // A name the file cannot hold as typed is refused and the window stays.
        QTest::keyClicks(frm.ZmenitObsahWin->NazevNovePolozky, "a=b");
        QTest::keyClick(frm.ZmenitObsahWin->NazevNovePolozky, Qt::Key_Return);
        QCOMPARE(m_dialogs->asked.size(), 1);
        QCOMPARE(m_dialogs->asked[0].kind, MsgKind::Error);
        QVERIFY(frm.ZmenitObsahWin->NazevNovePolozky_Win->isVisible());
        QVERIFY(!m_dir->readFile("Protokoly/TremoKorva.ini").contains("a=b"));

        frm.ZmenitObsahWin->NazevNovePolozky->setEditText(QStringLiteral("Temp1"));
        frm.ZmenitObsahWin->NazevOkClick();
        QVERIFY(!frm.ZmenitObsahWin->NazevNovePolozky_Win->isVisible());
        QVERIFY(frm.ZmenitObsahWin->isEnabled());
        // The new entry is added behind the old one in its section; the section of field 4 is not
        // where it lands.
        QVERIFY(m_dir->readFile("Protokoly/TremoKorva.ini")
                    .contains("[5_HEX]\r\nold=01\r\nTemp1=414243\r\n"));
        QCOMPARE(frm.ZmenitObsahWin->PickerList[0]->topLevelItemCount(), 2);

        // Reopened for the field: the picker selects the template the text came from.
        frm.ZmenitObsahWin->hide();
        openField(frm, TremoKorva, 5);
        RB(frm, ChangeMode::Hex);
        // The picker finds its row by comparing contents, so typing the same bytes is enough to
        // select "Temp1".
        typeHex(frm, "414243");
        frm.ZmenitObsahWin->ShowPicker(TemplateKind::Hex);
        QCOMPARE(frm.ZmenitObsahWin->PickerList[0]->currentItem()->text(0),
                 QStringLiteral("Temp1"));
        // Another field does not offer it.
        openField(frm, TremoKorva, 4);
        QCOMPARE(frm.ZmenitObsahWin->PickerList[0]->topLevelItemCount(), 1);
        QCOMPARE(frm.ZmenitObsahWin->PickerList[0]->topLevelItem(0)->text(0),
                 QStringLiteral("other"));

        // Hiding the change window hides the naming window.
        frm.ZmenitObsahWin->Butt_UlozitClick();
        frm.ZmenitObsahWin->hide();
        QVERIFY(!frm.ZmenitObsahWin->NazevNovePolozky_Win->isVisible());
        QVERIFY(frm.ZmenitObsahWin->isEnabled());
    }

    // The naming window belongs to the change window, the bindings window to the protocol
    // window: either hiding closes the naming window and enables the change window again.
    void hidingAToolWindowHidesTheNamingWindow_data()
    {
        QTest::addColumn<QString>("window");
        for (const char* name :
             {"ZmenitObsahWin", "TextToChngHexWin", "TextToChngAscWin", "VazbyWin"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void hidingAToolWindowHidesTheNamingWindow()
    {
        QFETCH(QString, window);
        TFrm_Protokoly& frm = shown();
        ChangeWindow& change = *frm.ZmenitObsahWin;
        openField(frm, ModBus, 2);
        // Both pickers, the change window and the bindings window are opened first, so that the
        // loop at the end can tell that only the chosen one was hidden.
        change.ShowPicker(TemplateKind::Hex);
        change.ShowPicker(TemplateKind::Ascii);
        QTest::mouseClick(frm.LAB_Vazby, Qt::LeftButton, {}, QPoint(5, 5));
        change.Butt_UlozitClick();
        QVERIFY(change.NazevNovePolozky_Win->isVisible());
        QVERIFY(!change.isEnabled());

        // The row's text is looked up as an object name among the direct children of the protocol
        // window, so renaming one of these windows, or giving it another parent, breaks the row.
        auto* tool = frm.findChild<QWidget*>(window, Qt::FindDirectChildrenOnly);
        QVERIFY(tool && tool->isVisible());
        tool->hide();
        QVERIFY(!change.NazevNovePolozky_Win->isVisible());
        QVERIFY(change.isEnabled());
        // The other tool windows stay where they were.
        for (QWidget* other : {static_cast<QWidget*>(&change), change.PickerWin[0],
                               change.PickerWin[1], frm.VazbyWin})
            QCOMPARE(other->isVisible(), other != tool);
    }

    // The bytes 00, 0D and 0A are the ones a line edit could drop or alter. They pass through the
    // ASCII edit as pictures and must come back unchanged when applied.
    void zeroAndControlBytesSurviveAsciiMode()
    {
        TFrm_Protokoly& frm = shown();
        openField(frm, ModBus, 2);
        RB(frm, ChangeMode::Hex);
        typeHex(frm, "41000d0a42");
        QCOMPARE(frm.ZmenitObsahWin->TextToChngHex->text(),
                 QStringLiteral("41000D0A42")); // forced upper case
        QTest::mouseClick(frm.ZmenitObsahWin->Butt_Zmenit, Qt::LeftButton);
        frm.ZmenitObsahWin->hide();
        // Reopening puts the stored text in again, so the following mode switch works on what was
        // applied and not on what was typed.
        openField(frm, ModBus, 2);
        RB(frm, ChangeMode::Ascii);
        QCOMPARE(frm.ZmenitObsahWin->TextToChngHex->text(), QStringLiteral("41000D0A42"));
        QTest::mouseClick(frm.ZmenitObsahWin->Butt_ZmenitAZavrit, Qt::LeftButton);
        QCOMPARE(frm.book().fields(ModBus)[2].hex, QStringLiteral("41000D0A42"));
    }

    // The counter of Tremo3 is field 3. A frame goes out with the current value and only then is
    // the counter raised, so the first send carries 00.
    void sendAdvancesTheCounterAfterEverySend()
    {
        TFrm_Protokoly& frm = shown();
        RecordingTarget target;
        frm.setSendTarget(&target);
        frm.PageControl->setCurrentIndex(Tremo3);
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(frm.Butt_Odeslat, Qt::LeftButton);
        // The checksum follows the counter: AB, AC, AD.
        QCOMPARE(target.sent,
                 (QStringList{"AA00000000000100AB", "AA00000100000100AC", "AA00000200000100AD"}));
        // The display already shows the next frame to be sent, with counter 03, and the same value
        // is stored in the page file.
        QCOMPARE(frm.VysledekHEX->toPlainText(), QStringLiteral("AA00000300000100AE"));
        QCOMPARE(IniFile(m_dir->file("Protokoly/Tremo3.ini")).readString("Items", "3"), "03");
        frm.AutoInc[Tremo3]->setChecked(false);
        QTest::mouseClick(frm.Butt_Odeslat, Qt::LeftButton);
        QTest::mouseClick(frm.Butt_Odeslat, Qt::LeftButton);
        // With the check box off both sends carry the same frame.
        QCOMPARE(target.sent.mid(3), (QStringList(2, "AA00000300000100AE")));

        QTest::mouseClick(frm.Butt_Zkopirovat, Qt::LeftButton);
        QCOMPARE(target.copied, (QStringList{"AA00000300000100AE"}));
        // Copying must not send anything, so the count stays at three plus two sends.
        QCOMPARE(target.sent.size(), 5);
    }

    // A stored field that is not valid hex makes a result that is not valid hex either: the
    // copy hands it on as it is, for TextHex to show.
    void copyHandsOnAResultThatIsNotHex()
    {
        m_dir->writeFile("Protokoly/ModBus.ini", "[Items]\r\n2=ABC\r\n");
        TFrm_Protokoly& frm = shown();
        RecordingTarget target;
        frm.setSendTarget(&target);
        frm.PageControl->setCurrentIndex(ModBus);
        const QString result = frm.book().result().hex;
        QVERIFY(result.contains(QStringLiteral("ABC")));
        // Confirms the premise of the test: the three digits of "ABC" spoil the whole text, so a
        // converter gets no bytes out of it.
        QVERIFY(Conv::HexTextToBytes(result, false).isEmpty());
        QTest::mouseClick(frm.Butt_Zkopirovat, Qt::LeftButton);
        QCOMPARE(target.copied, QStringList{result});
        QVERIFY(target.sent.isEmpty());
    }

    // Files copied from Windows may spell the page files in capitals; they are read and
    // written where they are.
    void pageFilesAreFoundInAnyLetterCase()
    {
        // init() has made the folder in its usual spelling; it has to go, or there would be two
        // candidates on a case-sensitive file system.
        QDir(m_dir->file("Protokoly")).removeRecursively();
        m_dir->writeFile("PROTOKOLY/MODBUS.INI", "[Items]\r\n0=01\r\n1=03\r\n2=00000001\r\n");
        TFrm_Protokoly& frm = shown();
        QCOMPARE(frm.Lists[ModBus]->item(2, 1)->text(), QStringLiteral("00000001"));
        openField(frm, ModBus, 0);
        RB(frm, ChangeMode::Hex);
        typeHex(frm, "02");
        QTest::mouseClick(frm.ZmenitObsahWin->Butt_ZmenitAZavrit, Qt::LeftButton);
        QCOMPARE(IniFile(m_dir->file("PROTOKOLY/MODBUS.INI")).readString("Items", "0"), "02");
        // Writing must reuse the folder that was found. On a file system that tells case apart, a
        // second folder here would split the settings in two.
        QVERIFY(!QFile::exists(m_dir->file("Protokoly")));
    }

    // Pausing blocks the actions that hand a frame on, but the window can still be closed.
    void pauseDisablesSendAndCopy()
    {
        TFrm_Protokoly& frm = shown();
        frm.setPaused(true);
        QVERIFY(!frm.Butt_Odeslat->isEnabled());
        QVERIFY(!frm.Butt_Zkopirovat->isEnabled());
        QVERIFY(frm.Butt_Zavrit->isEnabled());
        frm.setPaused(false);
        QVERIFY(frm.Butt_Odeslat->isEnabled());
        QVERIFY(frm.Butt_Zkopirovat->isEnabled());
    }

    void resultAreaCanBeHidden()
    {
        TFrm_Protokoly& frm = shown();
        QTest::mouseClick(frm.CB_ZobrazitVysledek, Qt::LeftButton);
        // The result area takes 108 pixels: 357 - 108 = 249.
        QCOMPARE(frm.height(), 249);
        // Only the buttons stay visible under the pages.
        const QRect buttons = frm.Butt_Odeslat->geometry().translated(frm.Panel_Vysledek->pos());
        QVERIFY(buttons.top() >= frm.PageControl->geometry().bottom());
        QVERIFY(buttons.bottom() <= frm.height());
        // The panel is moved up rather than hidden, since its buttons are still needed; the result
        // texts then lie within the area of the pages.
        QVERIFY(frm.VysledekHEX->geometry().translated(frm.Panel_Vysledek->pos()).bottom() <
                frm.PageControl->geometry().bottom());
        QTest::mouseClick(frm.CB_ZobrazitVysledek, Qt::LeftButton);
        QCOMPARE(frm.height(), 357);
        QVERIFY(frm.VysledekHEX->geometry().translated(frm.Panel_Vysledek->pos()).top() >=
                frm.PageControl->geometry().bottom());
    }

    void aLargerWindowGivesTheFieldListsTheRoom()
    {
        TFrm_Protokoly& frm = shown();
        // Sizes and row positions are reliable only once the window is on the screen and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        QCOMPARE(frm.minimumSize(), QSize(556, 357));
        frm.resize(300, 200);
        QCOMPARE(frm.size(), QSize(556, 357)); // never smaller than designed
        // The page with the most fields.
        int page = 0;
        for (int p = 1; p < PageCount; ++p)
            if (frm.Lists[size_t(p)]->rowCount() > frm.Lists[size_t(page)]->rowCount())
                page = p;
        frm.PageControl->setCurrentIndex(page);
        QTableWidget* list = frm.Lists[size_t(page)];
        // The last row shows in full if its top plus a row height fits in the viewport. The height
        // of row 0 is used, which assumes rows of equal height.
        const auto allRowsShow = [list] {
            return list->rowViewportPosition(list->rowCount() - 1) + list->rowHeight(0) <=
                   list->viewport()->height();
        };
        // Taken at the minimum size as the baseline for the growth check below.
        const int smallest = list->viewport()->height();
        QCOMPARE(list->columnWidth(1), list->columnWidth(2));
        QVERIFY(list->columnWidth(1) >= 210);

        frm.resize(900, 720);
        // The window system may apply a resize later, so the size is polled instead of being
        // compared once.
        QTRY_COMPARE(frm.size(), QSize(900, 720));
        // The window grew by 720 - 357 = 363 pixels; more than 300 of them must reach the list.
        QVERIFY(list->viewport()->height() > smallest + 300);
        QVERIFY(allRowsShow());
        int longest = 0;
        for (int r = 0; r < list->rowCount(); ++r)
            longest =
                std::max(longest, list->fontMetrics().horizontalAdvance(list->item(r, 0)->text()));
        // The first column must fit the longest field name, measured in the list's own font; the
        // two content columns share the rest equally.
        QVERIFY(list->columnWidth(0) >= longest);
        QCOMPARE(list->columnWidth(1), list->columnWidth(2));
        QVERIFY(list->columnWidth(1) > 222);
        // The result area and its buttons at the bottom, the link and check box at the pages'
        // lower right.
        QCOMPARE(frm.Panel_Vysledek->geometry().bottom(), frm.height() - 1);
        QCOMPARE(frm.Panel_Vysledek->width(), 900);
        // The check box is not placed relative to the window itself, so its corner is mapped into
        // window coordinates first.
        const QRect check(frm.CB_ZobrazitVysledek->mapTo(&frm, QPoint()),
                          frm.CB_ZobrazitVysledek->size());
        QVERIFY(check.right() > 800);
        QVERIFY(check.bottom() < frm.PageControl->geometry().bottom());

        // Hiding the result keeps the pages as high and the window smaller by the result.
        const int pages = frm.PageControl->height();
        QTest::mouseClick(frm.CB_ZobrazitVysledek, Qt::LeftButton);
        QCOMPARE(frm.height(), 720 - 108);
        QCOMPARE(frm.PageControl->height(), pages);
        // The minimum has to drop by the same 108 pixels, otherwise the window could not return to
        // its smaller form.
        QCOMPARE(frm.minimumHeight(), 249);
    }

    // The change window edits a field of the page it was opened on. Left open after a page change,
    // it would no longer match the list on view, so it closes together with its picker.
    void pageChangeHidesTheChangeWindow()
    {
        TFrm_Protokoly& frm = shown();
        openField(frm, ModBus, 0);
        frm.ZmenitObsahWin->ShowPicker(TemplateKind::Hex);
        frm.PageControl->setCurrentIndex(Satel);
        QVERIFY(!frm.ZmenitObsahWin->isVisible());
        QVERIFY(!frm.ZmenitObsahWin->PickerWin[0]->isVisible());
        QCOMPARE(frm.VysledekHEX->toPlainText(), QStringLiteral("DA0000000A000000001C"));
    }

    // Binding a page pushes its frame into the data field of another page. The test builds the
    // chain Tremo - Korva, Tremo3, ModBus link by link and then cuts it.
    void bindingThroughThePopup()
    {
        TFrm_Protokoly& frm = shown();
        RecordingTarget target;
        frm.setSendTarget(&target);
        frm.PageControl->setCurrentIndex(Tremo3);
        frm.LabToClick(Tremo3);
        QVERIFY(frm.LabToPopup->isVisible());
        // A page cannot be bound to itself.
        QVERIFY(!frm.PopupItems[Tremo3]->isEnabled());
        QVERIFY(frm.PopupItems[ModBus]->isEnabled());
        frm.PopupItems[ModBus]->trigger();
        QVERIFY(frm.LabTo[Tremo3]->text().contains(QStringLiteral("ModBus")));
        // The result on the Tremo3 page is now the outer ModBus frame, and that is also what gets
        // sent.
        QCOMPARE(frm.VysledekHEX->toPlainText(), kTremo3InModBus);
        QTest::mouseClick(frm.Butt_Odeslat, Qt::LeftButton);
        QCOMPARE(target.sent, QStringList{kTremo3InModBus});
        frm.LabToPopup->hide();

        // Tremo - Korva into Tremo3: the tree shows both chains.
        frm.PageControl->setCurrentIndex(TremoKorva);
        frm.LabToClick(TremoKorva);
        frm.PopupItems[Tremo3]->trigger();
        frm.LabToPopup->hide();
        QCOMPARE(frm.VazbyTree->topLevelItemCount(), 8);
        QTreeWidgetItem* korva = frm.VazbyTree->topLevelItem(TremoKorva);
        // A binding shows as a child item, and the target's own binding hangs below it, so the
        // tree reads from the inner frame to the outer one.
        QCOMPARE(korva->childCount(), 1);
        QCOMPARE(korva->child(0)->text(0), QStringLiteral("Tremo3"));
        QCOMPARE(korva->child(0)->child(0)->text(0), QStringLiteral("ModBus"));
        QVERIFY(korva->isExpanded() && korva->child(0)->isExpanded());
        QCOMPARE(frm.VazbyTree->topLevelItem(Tremo3)->child(0)->text(0), QStringLiteral("ModBus"));
        QCOMPARE(frm.VazbyTree->topLevelItem(Satel)->childCount(), 0);

        frm.PageControl->setCurrentIndex(ModBus);
        frm.LabToClick(ModBus);
        // Tremo - Korva leads to Tremo3 and Tremo3 to ModBus. Binding ModBus to either of them, or
        // to itself, would close a loop in which the pushing has no end, so these three entries
        // are disabled.
        for (int p = 0; p < PageCount; ++p)
            QCOMPARE(frm.PopupItems[size_t(p)]->isEnabled(),
                     p != ModBus && p != Tremo3 && p != TremoKorva);
        QVERIFY(frm.ZadnemPopupItem->isEnabled());

        // "Žádném" stops the pushing; the target keeps what was pushed last.
        frm.LabToPopup->hide();
        frm.PageControl->setCurrentIndex(Tremo3);
        frm.LabToClick(Tremo3);
        // Removing the binding does not restore the earlier data of ModBus, which is why its data
        // field still begins with AA.
        frm.ZadnemPopupItem->trigger();
        frm.LabToPopup->hide();
        QVERIFY(frm.LabTo[Tremo3]->text().contains(QStringLiteral("Žádném")));
        QCOMPARE(frm.VazbyTree->topLevelItem(Tremo3)->childCount(), 0);
        QVERIFY(frm.book().fields(ModBus)[2].hex.startsWith(QStringLiteral("AA")));

        QTest::mouseClick(frm.LAB_Vazby, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(frm.VazbyWin->isVisible());
    }

    void badFilesLeaveTheWindowUsable()
    {
        QByteArray garbage;
        // The step 37 is odd, so the values run through all 256 bytes, zero and line ends among
        // them, and the content is the same on every run.
        for (int i = 0; i < 1500; ++i)
            garbage.append(char((i * 37 + 11) % 256));
        for (int p = 0; p < PageCount; ++p)
            m_dir->writeFile("Protokoly/" + Page(p).name + ".ini",
                             garbage + "\r\n[Items]\r\n3=0 1\r\n0=ZZ\r\n[3_HEX]\r\n=\r\n" +
                                 garbage);
        // Showing the window must get through these files without an exception; the errors appear
        // only when a value is used.
        TFrm_Protokoly& frm = shown();
        RecordingTarget target;
        frm.setSendTarget(&target);
        frm.PageControl->setCurrentIndex(Tremo3);
        // The frame is sent; the unreadable counter ends the walk with a conversion error.
        QVERIFY_THROWS_EXCEPTION(ConvertError, frm.Butt_OdeslatClick());
        QCOMPARE(target.sent.size(), 1);
        // The failed step leaves the counter text as it was, so the user can see and replace it.
        QCOMPARE(frm.book().fields(Tremo3)[3].hex, QStringLiteral("0 1"));
        openField(frm, Tremo3, 3);
        RB(frm, ChangeMode::Hex);
        typeHex(frm, "05");
        QTest::mouseClick(frm.ZmenitObsahWin->Butt_ZmenitAZavrit, Qt::LeftButton);
        frm.Butt_OdeslatClick();
        // A readable value is all it takes to recover: 05 goes out and the counter moves on to 06.
        QCOMPARE(frm.book().fields(Tremo3)[3].hex, QStringLiteral("06"));
        QCOMPARE(target.sent.size(), 2);
    }

    void failedWriteKeepsTheChangeInTheWindow()
    {
        TFrm_Protokoly& frm = shown();
        // A file where the folder belongs makes every write fail.
        QDir(m_dir->file("Protokoly")).removeRecursively();
        // The path exists as a plain file, so the folder cannot be created again and no page file
        // can be opened below it.
        m_dir->writeFile("Protokoly", "not a folder");
        openField(frm, ModBus, 0);
        RB(frm, ChangeMode::Hex);
        typeHex(frm, "01");
        // Called directly for the same reason as any throwing handler here: the macro has to catch
        // the exception itself.
        QVERIFY_THROWS_EXCEPTION(IoError, frm.ZmenitObsahWin->ApplyChange(true));
        // The field and the frame are changed before the file is written, so the typed value
        // survives a failed write, and the open window lets the user try again.
        QCOMPARE(frm.Lists[ModBus]->item(0, 1)->text(), QStringLiteral("01"));
        QVERIFY(frm.VysledekHEX->toPlainText().startsWith(QStringLiteral("0100")));
        QVERIFY(frm.ZmenitObsahWin->isVisible());
    }

    void mainWindowActionTogglesTheWindow_data()
    {
        QTest::addColumn<bool>("showProtocols");
        QTest::newRow("ShowProtocols") << true;
        QTest::newRow("default") << false;
    }
    void mainWindowActionTogglesTheWindow()
    {
        QFETCH(bool, showProtocols);
        // The setting has to be stored before THlavni is made, since the action's visibility is
        // compared right after construction.
        if (showProtocols)
            App::ProgramSettings().writeBool("Booleans", "ShowProtocols", true);
        THlavni w(nullptr);
        // The main window makes the protocol window as its child and keeps it hidden until the
        // action is triggered.
        auto* frm = w.findChild<TFrm_Protokoly*>();
        QVERIFY(frm);
        QVERIFY(frm->isHidden());
        QCOMPARE(w.Menu_Nastroje_Protokoly->isVisible(), showProtocols);
        QCOMPARE(w.ToolBar_ProtokolySeparator->isVisible(), showProtocols);
        if (!showProtocols)
            return;
        // The action and the window have to agree whichever of them starts the change, so the
        // check mark is compared after each step.
        w.Menu_Nastroje_Protokoly->trigger();
        QVERIFY(frm->isVisible());
        QVERIFY(w.Menu_Nastroje_Protokoly->isChecked());
        w.Menu_Nastroje_Protokoly->trigger();
        QVERIFY(!frm->isVisible());
        QVERIFY(!w.Menu_Nastroje_Protokoly->isChecked());
        // Closing the protocol window itself unchecks the action too.
        w.Menu_Nastroje_Protokoly->trigger();
        frm->close();
        QVERIFY(!w.Menu_Nastroje_Protokoly->isChecked());

        // The pause reaches the protocol window even while it is closed, so it opens later with
        // its buttons in the right state.
        w.Menu_Komunikace_Pause->trigger();
        QVERIFY(!frm->Butt_Odeslat->isEnabled());
        w.Menu_Komunikace_Pause->trigger();
        QVERIFY(frm->Butt_Odeslat->isEnabled());

        w.Menu_Nastroje_Protokoly->trigger();
        w.FormClose();
        QVERIFY(!frm->isVisible());
    }

private:
    // Makes the window and shows it, which triggers the reading and building. The reference stays
    // valid until cleanup() or another call replaces the window.
    TFrm_Protokoly& shown()
    {
        m_frm = std::make_unique<TFrm_Protokoly>();
        m_frm->show();
        return *m_frm;
    }

    static void doubleClickRow(TFrm_Protokoly& frm, int page, int row)
    {
        frm.PageControl->setCurrentIndex(page);
        QTableWidget* list = frm.Lists[size_t(page)];
        // A row outside the viewport has a rectangle that cannot be clicked, so it is scrolled
        // into view before its position is taken.
        list->scrollToItem(list->item(row, 0));
        const QPoint at = list->visualItemRect(list->item(row, 0)).center();
        // The item view accepts a double click only on the index it saw pressed before, so a plain
        // click has to come first. Both go to the viewport, to which the coordinates belong.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    static void openField(TFrm_Protokoly& frm, int page, int field)
    {
        doubleClickRow(frm, page, field);
        // A failing QVERIFY returns from this helper only; the calling test is marked as failed
        // but carries on.
        QVERIFY(frm.ZmenitObsahWin->isVisible());
    }

    // Clicks the radio button instead of setting it, so the window's own mode handling runs,
    // including the clearing of template names.
    static void RB(TFrm_Protokoly& frm, ChangeMode mode)
    {
        QTest::mouseClick(mode == ChangeMode::Hex ? frm.ZmenitObsahWin->RB_Hex
                                                  : frm.ZmenitObsahWin->RB_Asc,
                          Qt::LeftButton);
    }

    // Replaces the text as the user does, so that the edit rules run.
    static void retype(QLineEdit* edit, const QString& text)
    {
        // setText() would not emit textEdited(). With an empty text no key is typed after the
        // deletion, and the edit ends up empty.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    static void typeHex(TFrm_Protokoly& frm, const QString& text)
    {
        retype(frm.ZmenitObsahWin->TextToChngHex, text);
    }

    // Declared in the order they are made, so even without cleanup() the window would be destroyed
    // first and the folder last.
    std::unique_ptr<TempAppDir> m_dir;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TFrm_Protokoly> m_frm;
};

// Widgets need a full QApplication, which this macro creates, unlike the guiless one.
QTEST_MAIN(TestFrmProtokoly)
#include "tst_frm_protokoly.moc"
