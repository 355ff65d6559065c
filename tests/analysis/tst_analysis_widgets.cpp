/*
 * Drives the analysis features through the main window's own menu actions, grids and dialogs:
 * pausing, mark, copy block, hand colouring, byte inspector, settings and clipboard view. Except
 * for the colour chooser, which is tested alone, each test builds a fresh Window with three known
 * blocks, so expected bytes can be worked out from row and column. Commands act on the cursor, so
 * a test places it first and triggers second. Results are read from the analysis state, the store,
 * the grid's background role or the INI file.
 */
#include "analysis/widgets/AnalysisAttach.h"
#include "analysis/widgets/PausedPanel.h"
#include "analysis/widgets/TDlg_ObsahSchranky.h"
#include "analysis/widgets/TDlg_SelectColor.h"
#include "analysis/widgets/TDlg_Settings.h"
#include "app/THlavni.h"
#include "base/core/AppDir.h"
#include "base/core/IniFile.h"
#include "base/core/ProgramOptions.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "capture/widgets/CaptureGrid.h"

#include "AnalysisFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TempAppDir.h"

// Qt
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

namespace {

// The main window with the fixture's three blocks (rows 0-5).
struct Window
{
    // Members are built from the top down and destroyed in reverse. The folder that takes
    // SerScope.INI and the scripted answers must exist before the main window and outlast it, and
    // module can be bound only once w has made its children.
    TempAppDir dir;
    ScriptedDialogs dialogs;
    THlavni w{nullptr};
    AnalysisModule& module = *w.findChild<AnalysisModule*>();

    Window()
    {
        w.pipeline().setClock([] { return QTime(12, 0, 0); });
        w.pipeline().AppendBlock(AnalysisFixture::blockA(), 'R');
        w.pipeline().AppendBlock(AnalysisFixture::blockB(), 'S');
        w.pipeline().AppendBlock(AnalysisFixture::blockC(), 'R');
    }
    void pause() { w.Menu_Komunikace_Pause->trigger(); }
    void at(int row, int column) { w.captureWindow().setCursor(row, column); }
    QColor brushAt(CaptureGrid* grid, int row, int column)
    {
        // A cell without a background gives an invalid variant, which turns into a default black
        // brush here. Checks for "not painted" therefore ask isValid on the variant instead of
        // calling this.
        return grid->model()->index(row, column).data(Qt::BackgroundRole).value<QBrush>().color();
    }
};

// The enabled states of the mark, block and colouring commands, in a fixed order.
QString Enabled(THlavni& w)
{
    // One digit per action in the order of the list: 1 mark, 2 block begin, 3 block end, 4 cancel
    // block, 5 copy block, 6 to 9 colouring and uncolouring, 10 clipboard, 11 settings.
    // "11010111111" is thus the paused state without a block, where just the block end and the
    // copy are off.
    QString s;
    for (QAction* a :
         {w.Menu_Nastroje_NastavitZnacku, w.Menu_Editace_ZacatekBloku, w.Menu_Editace_KonecBloku,
          w.Menu_Editace_ZrusitBlok, w.Menu_Editace_KopirovatBlok, w.PM_ObarvitNaMistK,
          w.PM_VseODbarvit, w.Menu_Nastroje_Obarvit, w.Menu_Nastroje_Odbarvit,
          w.Menu_Editace_ZobrazitSchranku, w.Menu_Nastaveni_NastaveniProgramu})
        s += a->isEnabled() ? u'1' : u'0';
    return s;
}

} // namespace

class TestAnalysisWidgets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void commandsFollowPauseBlockAndClear()
    {
        Window f;
        THlavni& w = f.w;
        QCOMPARE(Enabled(w), QStringLiteral("00000001111"));
        f.pause();
        QCOMPARE(Enabled(w), QStringLiteral("11010111111"));
        // Begin and end are taken from the cursor, so it is placed before each trigger. Setting
        // the begin turns on the end command (third digit), and both ends together turn on copying
        // (fifth digit).
        f.at(1, 5);
        w.Menu_Editace_ZacatekBloku->trigger();
        QCOMPARE(Enabled(w), QStringLiteral("11110111111"));
        f.at(2, 7);
        w.Menu_Editace_KonecBloku->trigger();
        QCOMPARE(Enabled(w), QStringLiteral("11111111111"));
        w.Menu_Editace_ZrusitBlok->trigger();
        QCOMPARE(Enabled(w), QStringLiteral("11010111111"));
        QVERIFY(!w.analysis().block.beginSet && !w.analysis().block.endSet);

        // The block survives resume and pause; a clear removes it and the mark.
        f.at(1, 5);
        w.Menu_Editace_ZacatekBloku->trigger();
        f.at(2, 7);
        w.Menu_Editace_KonecBloku->trigger();
        w.Menu_Nastroje_NastavitZnacku->trigger();
        f.pause();
        QCOMPARE(Enabled(w), QStringLiteral("00000001111"));
        f.pause();
        QCOMPARE(Enabled(w), QStringLiteral("11111111111"));
        // The clear asks for confirmation, so the answer has to be in place before the trigger.
        // The capture stays paused afterwards, hence the paused string below and not the running
        // one.
        f.dialogs.answer(mbYes);
        w.Menu_Komunikace_VymazatObsah->trigger();
        QCOMPARE(Enabled(w), QStringLiteral("11010111111"));
        QCOMPARE(w.analysis().mark.column, -1);
        QVERIFY(!w.analysis().block.beginSet && !w.analysis().block.endSet);
    }

    void copyBlockUsesTheFocusedView_data()
    {
        QTest::addColumn<bool>("characterView");
        QTest::addColumn<QString>("text");
        // Row 5 starts with 00 FF 41. The hex view copies two digits per byte; the character view
        // gives a blank for 00 and U+02D9 for FF.
        QTest::newRow("hex view") << false << "00FF41";
        QTest::newRow("character view") << true << QStringLiteral(" \u02D9A");
    }
    void copyBlockUsesTheFocusedView()
    {
        QFETCH(bool, characterView);
        QFETCH(QString, text);
        Window f;
        // The copy depends on which grid has the focus, and a widget gets the focus only in a
        // window that is shown, hence the wait before setFocus.
        f.w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.w));
        f.pause();
        f.at(5, 2);
        f.w.Menu_Editace_ZacatekBloku->trigger();
        f.at(5, 4);
        f.w.Menu_Editace_KonecBloku->trigger();
        (characterView ? f.w.GridTXT : f.w.GridHEX)->setFocus();
        QGuiApplication::clipboard()->clear();
        f.w.Menu_Editace_KopirovatBlok->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
    }

    void doubleClickInAViewSetsTheBlockWhilePaused()
    {
        Window f;
        f.w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.w));
        CaptureGrid* grid = f.w.GridHEX;
        // visualRect is in viewport coordinates, so the events go to the viewport and not to the
        // grid itself. The cell has to be in view, or the point would miss it.
        const auto dclick = [&](int row, int column) {
            const QPoint at = grid->visualRect(grid->model()->index(row, column)).center();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
        };
        dclick(1, 5);
        QVERIFY(!f.w.analysis().block.beginSet);
        f.pause();
        // Paused, the first double click sets the begin and the second the end. The positions are
        // compared below as QPoint(column, row), so column 5 of row 1 reads QPoint(5, 1).
        dclick(1, 5);
        dclick(2, 7);
        const CopyBlock& b = f.w.analysis().block;
        QVERIFY(b.beginSet && b.endSet);
        QCOMPARE(QPoint(b.beginColumn, int(b.beginRow)), QPoint(5, 1));
        QCOMPARE(QPoint(b.endColumn, int(b.endRow)), QPoint(7, 2));
        QVERIFY(f.w.Menu_Editace_KopirovatBlok->isEnabled());
        // The block is painted while paused, from both views.
        QCOMPARE(f.brushAt(f.w.GridTXT, 1, 20), QColor(0xFF, 0, 0));
    }

    void handColouringIsPaintedOnlyWhilePaused()
    {
        Window f;
        f.at(1, 5);
        // Colours the byte under the cursor and stores its flag even while running. The cursor is
        // then moved off, since the cursor cell has colours of its own that would spoil the check
        // for no background.
        f.w.Menu_Nastroje_Obarvit->trigger();
        QCOMPARE(f.w.store().read(1).colouring.flags[5], uchar(1));
        f.at(2, 9);
        QVERIFY(!f.w.GridHEX->model()->index(1, 5).data(Qt::BackgroundRole).isValid());
        f.pause();
        QCOMPARE(f.brushAt(f.w.GridHEX, 1, 5), QColor(0x80, 0x80, 0x80));
        f.w.PM_VseODbarvit->trigger();
        QCOMPARE(f.w.store().read(1).colouring.flags[5], uchar(0));
        QVERIFY(!f.w.GridHEX->model()->index(1, 5).data(Qt::BackgroundRole).isValid());
    }

    void inspectorFollowsPauseCursorAndMark()
    {
        Window f;
        PausedPanel* panel = f.module.pausedPanel();
        f.at(1, 5);
        f.pause();
        QCOMPARE(f.w.Panel_Pozastaveno->isVisibleTo(&f.w), true);
        // Row 1, column 5 is byte 40 + 5 - 2 = 43 = 0x2B. The count from the start of the block is
        // one-based, so it reads 44.
        QCOMPARE(panel->HVB_HEX->text(), QStringLiteral("2B")); // byte 43
        QCOMPARE(panel->LAB_KurzorJeNaBytuOdZacBlok->text(), QStringLiteral("44"));
        QCOMPARE(panel->LAB_Offset->text(), QStringLiteral("nezadáno"));
        QCOMPARE(panel->AddrPair_CRC->text(), QStringLiteral("Neznámé"));
        // Clicking the offset label sets the mark at the cursor, which makes the offset 0.
        QTest::mouseClick(panel->LAB_Offset, Qt::LeftButton);
        QCOMPARE(f.w.analysis().mark.column, 5);
        QCOMPARE(panel->LAB_Offset->text(), QStringLiteral("0"));
        // Offsets count from the mark at byte 43, so byte 0 gives 0 - 43 = -43.
        f.at(0, 2);
        QCOMPARE(panel->LAB_Offset->text(), QStringLiteral("-43"));
        QCOMPARE(panel->LAB_KurzorJeNaBytuOdZacRad->text(), QStringLiteral("1"));

        // Stands in for the decoder and is asked again when the paused cursor moves: column 3
        // yields a frame with a failed check, other columns none. The later move to column 4 shows
        // that the texts and the bold font of the last frame are taken back.
        f.module.DecodeAtCursor = [](int, int column) -> std::optional<DecodedFrame> {
            if (column != 3)
                return std::nullopt;
            return DecodedFrame{"ModBus", "PLC", "Čidlo", true, DecodedFrame::Check::Error};
        };
        f.at(0, 3);
        QCOMPARE(panel->AddrPair_ProtocolTxt->text(), QStringLiteral("ModBus"));
        QCOMPARE(panel->AddrPair_RcvrTxt->text(), QStringLiteral("Čidlo"));
        QVERIFY(panel->AddrPair_RcvrTxt->font().bold());
        QCOMPARE(panel->AddrPair_CRC->text(), QStringLiteral("Chyba"));
        f.at(0, 4);
        QCOMPARE(panel->AddrPair_ProtocolTxt->text(), QStringLiteral("Nenalezen"));
        QVERIFY(!panel->AddrPair_RcvrTxt->font().bold());

        // Running, the panel keeps its last texts.
        f.pause();
        // Row 3, column 2 holds 'A', which would read 41 if the panel still followed the cursor.
        f.at(3, 2);
        QCOMPARE(panel->HVB_HEX->text(), QStringLiteral("02")); // still row 0, column 4
    }

    void settingsOkWritesAndTakesEffectAtOnce()
    {
        Window f;
        TDlg_Settings* d = f.module.settingsDialog();
        d->show();
        d->findChild<QCheckBox*>("CB_Set_ConfirmEraseWin")->setChecked(false);
        // Answers in place of the user when the label is clicked. Colour values are 0x00BBGGRR, so
        // 0x00FFFF is yellow and 0x000080 maroon, the names expected in the INI file below.
        d->chooseColours = [](const ColourPair&) {
            return std::optional<ColourPair>(ColourPair{0x00FFFF, 0x000080});
        };
        QTest::mouseClick(d->findChild<QLabel*>("LAB_FndBarva"), Qt::LeftButton);
        QCOMPARE(d->labelPair(Highlight::Fnd), (ColourPair{0x00FFFF, 0x000080}));
        QTest::mouseClick(d->CorelButton22, Qt::LeftButton);
        QVERIFY(!d->isVisible());
        const IniFile ini(f.dir.file("SerScope.INI"));
        QCOMPARE(ini.readString("BOOLEANS", "CB_Set_ConfirmEraseWin"), QStringLiteral("0"));
        QCOMPARE(ini.readString("Colors", "FndFont"), QStringLiteral("clYellow"));
        QCOMPARE(ini.readString("Colors", "FndBrush"), QStringLiteral("clMaroon"));
        QVERIFY(!d->findChild<QCheckBox*>("CB_Set_ConfirmEraseWin")->isChecked());
        QCOMPARE(ProgramOptions::Current().pair(Highlight::Fnd), (ColourPair{0x00FFFF, 0x000080}));
        // The clear question reads the switch when it is asked.
        f.w.Menu_Komunikace_VymazatObsah->trigger();
        // With the switch off no question may come up, and none was given an answer; the capture
        // is emptied straight away.
        QVERIFY(f.dialogs.asked.isEmpty());
        QCOMPARE(f.w.store().rowCount(), qint64(0));
    }

    // The bound is in force for the next block: storing stops at it.
    void settingsStoreBoundStopsStoringAtOnce()
    {
        Window f;
        TDlg_Settings* d = f.module.settingsDialog();
        QCOMPARE(d->SE_Set_MaxStore->value(), 0);
        QCOMPARE(d->SE_Set_MaxStore->text(), QStringLiteral("neomezeno"));
        d->show();
        d->SE_Set_MaxStore->setValue(1);
        QTest::mouseClick(d->CorelButton22, Qt::LeftButton);
        QCOMPARE(IniFile(f.dir.file("SerScope.INI")).readString("Values", "MaxStoreMiB"),
                 QStringLiteral("1"));
        QCOMPARE(d->SE_Set_MaxStore->value(), 1);
        QCOMPARE(f.w.pipeline().maxStoreBytes(), qint64(1) << 20);
        // Only whole records count, so the division rounds down. The block alone needs this many
        // rows and the fixture's 6 are already stored, so the last 6 no longer fit: storing ends
        // at the bound and the capture pauses.
        const qint64 rows = (qint64(1) << 20) / kRecordSize;
        f.w.pipeline().AppendBlock(QByteArray(int(rows * kBytesPerRow), 'x'), 'R');
        QCOMPARE(f.w.store().rowCount(), rows);
        QVERIFY(f.w.pipeline().Paused());
    }

    void settingsStornoKeepsTheStoredValues()
    {
        Window f;
        TDlg_Settings* d = f.module.settingsDialog();
        // Kept as raw bytes, so that a write on cancel shows up even in a key this test does not
        // name.
        const QByteArray before = f.dir.readFile("SerScope.INI");
        d->show();
        d->findChild<QCheckBox*>("CB_Set_ConfirmOnHalt")->setChecked(false);
        d->chooseColours = [](const ColourPair&) {
            return std::optional<ColourPair>(ColourPair{0x00FFFF, 0x000080});
        };
        // The chooser accepts the new pair, but it lives only in the dialog. Cancelling has to
        // bring the label back to black on red and the box back to checked.
        d->editPair(Highlight::Copy);
        QTest::mouseClick(d->CorelButton23, Qt::LeftButton);
        QVERIFY(!d->isVisible());
        QCOMPARE(f.dir.readFile("SerScope.INI"), before);
        QCOMPARE(d->labelPair(Highlight::Copy), (ColourPair{0x000000, 0x0000FF}));
        QVERIFY(d->findChild<QCheckBox*>("CB_Set_ConfirmOnHalt")->isChecked());
        QVERIFY(SwitchOn(BehaviourSwitch::ConfirmOnHalt));
    }

    void colourChooserTakesTextLeftAndBackgroundRight()
    {
        TDlg_SelectColor d;
        d.resize(300, 300);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.preset({0x000000, 0x00FFFF});
        QCOMPARE(d.GRID_Colors->fontIndex(), 0);
        QCOMPARE(d.GRID_Colors->brushIndex(), 11);
        // The left button picks the text colour and the right one the background: cell 9 is red
        // (0x0000FF) and cell 4 navy (0x800000).
        QTest::mouseClick(d.GRID_Colors, Qt::LeftButton, {}, d.GRID_Colors->cellRect(9).center());
        QTest::mouseClick(d.GRID_Colors, Qt::RightButton, {}, d.GRID_Colors->cellRect(4).center());
        QCOMPARE(d.result(), (ColourPair{0x0000FF, 0x800000}));
        QCOMPARE(d.GRID_Colors->fontIndex(), 9);
        QCOMPARE(d.GRID_Colors->brushIndex(), 4);
        const QPalette p = d.LAB_ColorVysledek->palette();
        QCOMPARE(p.color(QPalette::WindowText), QColor(0xFF, 0, 0));
        QCOMPARE(p.color(QPalette::Window), QColor(0, 0, 0x80));
        // A colour outside the palette stays until another is picked.
        d.preset({0x000080FF, 0x00FFFF});
        // An index of -1 says that the text colour has no cell in the grid. The right click
        // changes the background alone, so 0x000080FF comes through in the result and is not
        // replaced by a palette colour.
        QCOMPARE(d.GRID_Colors->fontIndex(), -1);
        QTest::mouseClick(d.GRID_Colors, Qt::RightButton, {}, d.GRID_Colors->cellRect(15).center());
        QCOMPARE(d.result(), (ColourPair{0x000080FF, 0xFFFFFF}));
    }

    void clipboardDialogFollowsTheClipboard()
    {
        Window f;
        TDlg_ObsahSchranky* d = f.module.clipboardDialog();
        // Set before the dialog is shown, so the first comparison covers its initial text and the
        // second one the update while it is open.
        QGuiApplication::clipboard()->setText(QStringLiteral("před"));
        f.w.Menu_Editace_ZobrazitSchranku->trigger();
        QVERIFY(d->isVisible());
        QVERIFY(!d->isModal());
        QCOMPARE(d->ClipboardViewer->toPlainText(), QStringLiteral("před"));
        QGuiApplication::clipboard()->setText(QStringLiteral("4142"));
        QCOMPARE(d->ClipboardViewer->toPlainText(), QStringLiteral("4142"));
        d->findChild<QPushButton*>("Butt_OK")->click();
        QVERIFY(!d->isVisible());
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestAnalysisWidgets)
#include "tst_analysis_widgets.moc"
