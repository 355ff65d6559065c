/*
 * Tests searching in a paused capture through the main window: the text page with its coupled hex
 * and character edits, the address pair page with its protocol lists, and the inspector and frame
 * list fed by the same definitions. A Rig writes AddrPair.def, builds the window, appends the
 * blocks at known times and pauses, since the search commands are off while running. A search then
 * moves the cursor and sets the found highlight, or reports through a message and leaves the
 * cursor alone. The tests read back just these results, with the messages caught by
 * ScriptedDialogs.
 */
#include "analysis/core/TextSearch.h"
#include "analysis/widgets/AnalysisAttach.h"
#include "analysis/widgets/PausedPanel.h"
#include "analysis/widgets/TDlg_FindText.h"
#include "analysis/widgets/TFrm_Ramce.h"
#include "app/THlavni.h"
#include "base/core/AppDir.h"
#include "base/core/Conversions.h"
#include "base/core/IniFile.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "capture/core/DataFiles.h"
#include "capture/widgets/CaptureGrid.h"
#include "capture/widgets/DataFilesAttach.h"

#include "support/ScriptedDialogs.h"
#include "support/TempAppDir.h"

// Qt
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace {

// Sender, Receiver and StartByte describe a frame: in Bus A the start byte 68 comes first, the
// sender's address is byte 2 and the receiver's byte 3, so the pair 0105 gives the frame head 68
// 01 05 and its reply 68 05 01. In Modbus RTU both addresses are byte 1, the place of the start
// byte too, and its frames carry a check word with the low byte first. Bus A defines no check, so
// its frames read "Neznámé" in the inspector.
const QByteArray kAddrPair = "[Bus A]\r\nSender=2\r\nReceiver=3\r\nStartByte=68\r\nFormat=HEX\r\n"
                             "0105=Master,Meter5\r\n0107=Master,Meter7\r\n"
                             "[Modbus RTU]\r\nSender=1\r\nReceiver=1\r\nStartByte=01\r\n"
                             "Format=HEX\r\nExtendedInfo=1\r\nLenghtType=Block\r\nLenghtPos=1\r\n"
                             "CRCType=Word_LH\r\nCRCStart=1\r\n0101=Stanice1,Stanice1\r\n";

// The main window with AddrPair.def in its folder, the given blocks (hex texts, "S:" for sent)
// appended at 10:00:00.000, 10:00:01.000, ..., and the capture paused.
struct Rig
{
    // The folder is declared first, so it is there before the window and is removed after it. The
    // window is held by pointer because it may be built only once AddrPair.def has been written.
    TempAppDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<THlavni> window;
    TDlg_FindText* find = nullptr;

    explicit Rig(const QStringList& blocks, const QByteArray& addrPair = kAddrPair)
    {
        dir.writeFile(QStringLiteral("AddrPair.def"), addrPair);
        window = std::make_unique<THlavni>(nullptr);
        find = window->findChild<TDlg_FindText*>();
        int second = 0;
        // The clock holds a reference to a local variable, so it has to be replaced before the
        // constructor returns; the setClock call after the loop does that. Each block takes one
        // tick: the first is stamped 10:00:00, the third 10:00:02.
        window->pipeline().setClock([&second] { return QTime(10, 0, second++); });
        for (const QString& b : blocks)
            window->pipeline().AppendBlock(
                Conv::HexTextToBytes(b.startsWith("S:") ? b.mid(2) : b, false),
                b.startsWith("S:") ? 'S' : 'R');
        window->pipeline().setClock({});
        // Pausing comes last, when all blocks are stored, and turns on the search commands the
        // tests use.
        window->Menu_Komunikace_Pause->trigger();
    }
    CaptureWindow& capture() { return window->captureWindow(); }
    QString cursor()
    {
        // Gives "stored row,column". The cursor's own row counts from the top of the view, so
        // TopRow is added: with the view at 103, view row 97 reads as row 200.
        return QStringLiteral("%1,%2")
            .arg(capture().TopRow() + capture().cursorRow())
            .arg(capture().cursorColumn());
    }
    QStringList messages()
    {
        // The text of each message asked so far, in order. The list is not emptied between
        // searches, so a comparison with one entry also shows that nothing was reported earlier.
        QStringList out;
        for (const auto& a : dialogs.asked)
            out << a.text;
        return out;
    }
};

} // namespace

class TestFindText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void radioButtonsAreStoredAndRestored()
    {
        TempAppDir dir;
        ScriptedDialogs dialogs;
        {
            // The inner scope ends the first window before the INI file is read and a second
            // window is built, so the choice can reach the second one only through the file.
            THlavni w(nullptr);
            auto* find = w.findChild<TDlg_FindText*>();
            QVERIFY(find->RB_FndAscii->isChecked());
            QVERIFY(find->TextToFndAsc->isEnabled());
            QVERIFY(!find->TextToFndHex->isEnabled());
            QVERIFY(!find->Butt_Hledej->isEnabled());
            QVERIFY(!find->Butt_HledejDalsi->isEnabled());
            find->RB_FndHex->click();
            QVERIFY(!find->CB_FndCaseSen->isEnabled());
            QVERIFY(find->TextToFndHex->isEnabled());
        }
        QCOMPARE(App::ProgramSettings().readString("RadioButtons", "RB_FndHex"), "1");
        QCOMPARE(App::ProgramSettings().readString("RadioButtons", "RB_FndAscii"), "0");
        THlavni w(nullptr);
        auto* find = w.findChild<TDlg_FindText*>();
        QVERIFY(find->RB_FndHex->isChecked());
        QVERIFY(!find->TextToFndAsc->isEnabled());
    }

    void editsAreCoupled_data()
    {
        QTest::addColumn<bool>("hex");
        // Intermediate texts matter: the other edit keeps what the last convertible text gave it,
        // so some rows type a valid text first and an invalid one after it.
        QTest::addColumn<QStringList>("typed"); // typed in turn into the enabled edit
        QTest::addColumn<QString>("hexText");
        QTest::addColumn<QString>("charText");
        QTest::addColumn<bool>("enabled");

        QTest::newRow("hex gives characters") << true << QStringList{"4142"} << "4142"
                                              << "AB" << true;
        QTest::newRow("hex typed in lower case") << true << QStringList{"4a"} << "4A"
                                                 << "J" << true;
        QTest::newRow("NUL shown as a blank") << true << QStringList{"4100"} << "4100"
                                              << "A " << true;
        // "41" gives "A"; "414" has half a byte at its end and cannot be converted, so the "A"
        // stays. The search buttons stay on, and the format error comes only when the search is
        // started.
        QTest::newRow("odd hex keeps the characters") << true << QStringList{"41", "414"} << "414"
                                                      << "A" << true;
        QTest::newRow("wildcard keeps the characters")
            << true << QStringList{"41", "41??"} << "41??"
            << "A" << true;
        QTest::newRow("emptied hex") << true << QStringList{"41", ""} << ""
                                     << "" << false;
        // Characters are turned into bytes of the Central European code page, where "č" is the
        // single byte E8.
        QTest::newRow("characters give hex") << false << QStringList{"Ač"} << "41E8"
                                             << "Ač" << true;
        QTest::newRow("emptied characters") << false << QStringList{"A", ""} << ""
                                            << "" << false;
    }
    void editsAreCoupled()
    {
        QFETCH(bool, hex);
        QFETCH(QStringList, typed);
        QFETCH(QString, hexText);
        QFETCH(QString, charText);
        QFETCH(bool, enabled);
        TempAppDir dir;
        ScriptedDialogs dialogs;
        THlavni w(nullptr);
        auto* find = w.findChild<TDlg_FindText*>();
        (hex ? find->RB_FndHex : find->RB_FndAscii)->click();
        // setText also emits textChanged, so the coupling runs as it does for typed input.
        for (const QString& text : typed)
            (hex ? find->TextToFndHex : find->TextToFndAsc)->setText(text);
        QCOMPARE(find->TextToFndHex->text(), hexText);
        QCOMPARE(find->TextToFndAsc->text(), charText);
        QCOMPARE(find->Butt_Hledej->isEnabled(), enabled);
        QCOMPARE(find->Butt_HledejDalsi->isEnabled(), enabled);
    }

    void menuFollowsThePauseAndTheDialog()
    {
        Rig rig({"41"});
        THlavni& w = *rig.window;
        QVERIFY(w.Menu_Hledat_Hledat->isEnabled());
        w.Menu_Hledat_Hledat->trigger();
        QVERIFY(rig.find->isVisible());
        QVERIFY(w.Menu_Hledat_Hledat->isChecked());
        rig.find->CorelButton11->click();
        QVERIFY(!rig.find->isVisible());
        QVERIFY(!w.Menu_Hledat_Hledat->isChecked());
        // Showing the dialog runs the page's handling: the second page enables the search.
        QVERIFY(!rig.find->Butt_Hledej->isEnabled());
        w.Menu_Hledat_AddrPair->trigger();
        QVERIFY(rig.find->isVisible());
        QCOMPARE(rig.find->PageControl->currentIndex(), int(TDlg_FindText::AddrPairPage));
        QVERIFY(rig.find->Butt_Hledej->isEnabled());
        w.Menu_Hledat_Text->trigger(); // selected from code while shown: no page handling
        QCOMPARE(rig.find->PageControl->currentIndex(), int(TDlg_FindText::TextPage));
        // The text edits are still empty, so the page handling would have turned the button off.
        // That it is still on shows that the handling did not run.
        QVERIFY(rig.find->Butt_Hledej->isEnabled());
        w.Menu_Komunikace_Pause->trigger(); // leaving the pause hides the dialog
        QVERIFY(!rig.find->isVisible());
        for (QAction* a :
             {w.Menu_Hledat_Hledat, w.Menu_Hledat_Text, w.Menu_Hledat_AddrPair, w.HledejDalsi})
            QVERIFY(!a->isEnabled());
    }

    void searchMovesCursorAndHighlights()
    {
        // Rows 0..199 of one byte each, then a block whose "4142" crosses a row end.
        QStringList blocks;
        for (int i = 0; i < 200; ++i)
            blocks << "EE";
        // 39 filler bytes take columns 2 to 40, so 41 lands in column 41 and 42 in column 2 of row
        // 201. The sent block then starts at row 202, which makes 203 rows in all and a last
        // possible top row of 103.
        blocks << QString("EE").repeated(39) + "4142"
               << "S:4142";
        Rig rig(blocks);
        rig.find->RB_FndHex->click();
        rig.find->TextToFndHex->setText("4142");
        rig.find->Butt_Hledej->click();
        QCOMPARE(rig.cursor(), "200,41");
        QCOMPARE(rig.capture().TopRow(), 103); // two rows above the hit, clamped to N - 100
        // A reference into the window's state, so the checks further down see each later search
        // without fetching it again.
        const FoundHighlight& found = rig.window->analysis().found;
        QCOMPARE(found.column, 41);
        QCOMPARE(found.row, 200);
        QCOMPARE(found.length, 2);
        // The menu action continues after the hit at row 200 and reaches the sent block: the
        // search is not bound to one direction.
        rig.window->HledejDalsi->trigger();
        QCOMPARE(rig.cursor(), "202,2");
        QVERIFY(rig.find->isVisible());
        rig.find->Butt_HledejDalsi->click();
        QCOMPARE(rig.messages(), QStringList{"Další výskyt hledaného textu nebyl nalezen."});
        QCOMPARE(found.column, -1);
        QCOMPARE(rig.cursor(), "202,2"); // unchanged
        rig.find->Butt_Hledej->click();  // from the start again, whatever the cursor
        QCOMPARE(rig.cursor(), "200,41");
        QVERIFY(!rig.find->LAB_MomentHledam->isVisible());
        // Closing the dialog also removes the highlight, so no match stays painted without its
        // search.
        rig.find->reject();
        QCOMPARE(found.column, -1);
    }

    void theDialogStaysOffTheFoundBytesAndComesBackWhereItWasLeft()
    {
        QStringList blocks;
        for (int i = 0; i < 2; ++i)
            blocks << QString("EE").repeated(40);
        // 30 filler bytes take columns 2 to 31, so the match starts at column 32 of row 2.
        blocks << QString("EE").repeated(30) + "4142";
        Rig rig(blocks);
        THlavni& w = *rig.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Tells whether the dialog hides the cursor's cell in either view. Cell rectangles are
        // relative to the viewport, so they are mapped to screen coordinates before they are
        // compared with the dialog's frame, title bar included.
        const auto covered = [&] {
            const QRect dialog = rig.find->frameGeometry();
            for (const CaptureGrid* grid : {w.GridHEX, w.GridTXT}) {
                const QRect cell = grid->visualRect(
                    grid->model()->index(rig.capture().cursorRow(), rig.capture().cursorColumn()));
                if (dialog.intersects(
                        QRect(grid->viewport()->mapToGlobal(cell.topLeft()), cell.size())))
                    return true;
            }
            return false;
        };
        // The hit lies right of the middle of a row at the top of the views, where a dialog
        // centred on the window or opened in its top right corner would stand.
        rig.capture().setCursor(0, 2);
        w.Menu_Hledat_Hledat->trigger();
        QVERIFY(rig.find->isVisible());
        QVERIFY(!covered());
        rig.find->RB_FndHex->click();
        rig.find->TextToFndHex->setText("4142");
        rig.find->Butt_Hledej->click();
        QCOMPARE(rig.cursor(), "2,32");
        QVERIFY(!covered());

        // Where the user leaves it, it comes back.
        const QPoint left(40, 50);
        // Once moved by hand, the dialog must return to that place even if it would cover a cell;
        // the check for covering is therefore not repeated after this.
        rig.find->move(left);
        rig.find->reject();
        QVERIFY(!rig.find->isVisible());
        w.Menu_Hledat_Hledat->trigger();
        QVERIFY(rig.find->isVisible());
        QCOMPARE(rig.find->pos(), left);
        // Goes through the other menu entry as well, so the place does not depend on how the
        // dialog is opened.
        w.Menu_Hledat_Hledat->trigger();
        w.Menu_Hledat_Text->trigger();
        QCOMPARE(rig.find->pos(), left);
    }

    void searchMessages_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // 42 is in the capture but 43 does not follow it, so a partial match at the last byte must
        // not count.
        QTest::newRow("absent") << true << "4243"
                                << "Hledaný text nebyl nalezen.";
        // Two different faults lead to the same message: half a byte at the end here, and a
        // character that is no hex digit in the next row.
        QTest::newRow("odd") << true << "414"
                             << "Chybný formát HEX!";
        QTest::newRow("non-hex") << true << "4G"
                                 << "Chybný formát HEX!";
        QTest::newRow("absent characters") << false << "abc"
                                           << "Hledaný text nebyl nalezen.";
        // Longer than a pattern may be: refused whole, never cut to a false hit.
        QTest::newRow("too long a hex pattern")
            << true << QString(Analysis::kMaxPatternText + 1, u'4')
            << QStringLiteral("Hledaný text je příliš dlouhý (nejvýše %1 znaků).")
                   .arg(Analysis::kMaxPatternText);
        QTest::newRow("too long a character pattern")
            << false << QString(Analysis::kMaxPatternText + 1, u'A')
            << QStringLiteral("Hledaný text je příliš dlouhý (nejvýše %1 znaků).")
                   .arg(Analysis::kMaxPatternText);
    }
    void searchMessages()
    {
        QFETCH(bool, hex);
        QFETCH(QString, text);
        QFETCH(QString, message);
        Rig rig({"41", "42"});
        (hex ? rig.find->RB_FndHex : rig.find->RB_FndAscii)->click();
        (hex ? rig.find->TextToFndHex : rig.find->TextToFndAsc)->setText(text);
        // Placed on the second row, so that a failed search which still moved the cursor to the
        // start would show up.
        rig.capture().setCursor(1, 2);
        rig.find->Butt_Hledej->click();
        QCOMPARE(rig.messages(), QStringList{message});
        QCOMPARE(rig.cursor(), "1,2");
        QCOMPARE(rig.window->analysis().found.column, -1);
    }

    // "??" alone finds the position the search starts from, an empty cell too.
    void loneWildcardsFindTheStart()
    {
        Rig rig({"41", "42"});
        rig.find->RB_FndHex->click();
        rig.find->TextToFndHex->setText("????");
        rig.capture().setCursor(1, 2);
        rig.find->Butt_Hledej->click();
        QVERIFY(rig.messages().isEmpty());
        QCOMPARE(rig.cursor(), "0,2");
        QCOMPARE(rig.window->analysis().found.length, 2);
        // The next search begins one position after the cursor, here at column 3 of row 1, and the
        // wildcards match right there.
        rig.capture().setCursor(1, 2);
        rig.find->Butt_HledejDalsi->click();
        QVERIFY(rig.messages().isEmpty());
        // The hit is the empty cell after the row's only byte (the cursor stays on bytes).
        QCOMPARE(rig.window->analysis().found.row, 1);
        QCOMPARE(rig.window->analysis().found.column, 3);
    }

    void characterSearchFoldsCzechLetters()
    {
        // The Rig takes hex texts, so the characters go to bytes and then to hex. The two leading
        // letters take columns 2 and 3, which puts "Ř" in column 4.
        Rig rig({Conv::BytesToHexText(Conv::TextToBytes("xxŘÍZENÍ"))});
        rig.find->RB_FndAscii->click();
        rig.find->TextToFndAsc->setText("řízení");
        rig.find->Butt_Hledej->click();
        QVERIFY(rig.messages().isEmpty());
        QCOMPARE(rig.cursor(), "0,4");
        QCOMPARE(rig.window->analysis().found.length, 6);
        // The same text no longer matches once case counts, since the capture holds capitals. This
        // proves that the first hit came from folding, accented letters included.
        rig.find->CB_FndCaseSen->setChecked(true);
        rig.find->Butt_Hledej->click();
        QCOMPARE(rig.messages(), QStringList{"Hledaný text nebyl nalezen."});
    }

    void protocolListsAndPattern()
    {
        Rig rig({"41"});
        TDlg_FindText& f = *rig.find;
        QCOMPARE(f.FndAddrPair_Protocol->count(), 2);
        QCOMPARE(f.FndAddrPair_Protocol->currentText(), "Bus A");
        QCOMPARE(f.FndAddrPair_AddrPair->count(), 2);
        QCOMPARE(f.FndAddrPair_AddrPair->itemText(1), "Master, Meter7");
        // Start byte 68, sender 01, receiver 05, in the order of their positions in the frame.
        QCOMPARE(f.framePattern(), "680105");
        // setCurrentIndex does not emit activated, the signal for a choice made by the user, so
        // the test emits it itself. Without it the pattern would stay at the old choice.
        f.FndAddrPair_Direction->setCurrentIndex(1);
        Q_EMIT f.FndAddrPair_Direction->activated(1);
        QCOMPARE(f.framePattern(), "680501");
        // The direction stays reversed when the pair changes, so 0107 gives 68 07 01 and not 68 01
        // 07.
        f.FndAddrPair_AddrPair->setCurrentIndex(1);
        Q_EMIT f.FndAddrPair_AddrPair->activated(1);
        QCOMPARE(f.framePattern(), "680701");
        // Start byte, sender and receiver all share position 1 with the value 01, so the pattern
        // shrinks to this one byte.
        f.FndAddrPair_Protocol->setCurrentIndex(1);
        Q_EMIT f.FndAddrPair_Protocol->activated(1);
        QCOMPARE(f.FndAddrPair_AddrPair->currentText(), "Stanice1, Stanice1");
        QCOMPARE(f.framePattern(), "01");
    }

    // Two pairs of the same names are told apart by their place in the list.
    void pairsOfTheSameNamesSearchTheirOwnBytes()
    {
        Rig rig({"41"}, "[Bus]\r\nSender=2\r\nReceiver=3\r\nStartByte=68\r\nFormat=HEX\r\n"
                        "0107=Master,Slave\r\n0105=Master,Slave\r\n");
        // Both list entries read the same, so a lookup by text would find the first pair twice.
        // The second entry has to give 05 as its receiver.
        TDlg_FindText& f = *rig.find;
        QCOMPARE(f.FndAddrPair_AddrPair->count(), 2);
        QCOMPARE(f.framePattern(), "680107");
        f.FndAddrPair_AddrPair->setCurrentIndex(1);
        Q_EMIT f.FndAddrPair_AddrPair->activated(1);
        QCOMPARE(f.framePattern(), "680105");
    }

    void emptyTableSearchesNothing()
    {
        Rig rig({"41"}, QByteArray("garbage\n"));
        QCOMPARE(rig.find->FndAddrPair_Protocol->count(), 0);
        rig.window->Menu_Hledat_AddrPair->trigger();
        // No protocol means no usable pattern, yet the button on this page is on. The click must
        // end in the format message and not in a hit.
        rig.find->Butt_Hledej->click();
        QCOMPARE(rig.messages(), QStringList{"Chybný formát HEX!"});
    }

    void pairSearchShowsTimes()
    {
        // The middle block is the reply 68 05 01, which the pattern 680105 does not match. The
        // second hit is therefore row 2, and the difference is 2 seconds, not 1.
        Rig rig({"680105", "S:680501", "680105"});
        rig.window->Menu_Hledat_AddrPair->trigger();
        rig.find->Butt_Hledej->click();
        QCOMPARE(rig.cursor(), "0,2");
        // The first hit has no earlier one to measure from, so the previous time and the
        // difference both read "Není".
        QCOMPARE(rig.find->FndAddrPair_PrevTime->text(), "Není");
        QCOMPARE(rig.find->FndAddrPair_CurrTime->text(), "10:00:00.000");
        QCOMPARE(rig.find->FndAddrPair_DiffTime->text(), "Není");
        rig.find->Butt_HledejDalsi->click();
        QCOMPARE(rig.cursor(), "2,2");
        QCOMPARE(rig.find->FndAddrPair_PrevTime->text(), "10:00:00.000");
        QCOMPARE(rig.find->FndAddrPair_CurrTime->text(), "10:00:02.000");
        QCOMPARE(rig.find->FndAddrPair_DiffTime->text(), "00:00:02.000");
    }

    void colourFramesAndClickTheirHeads()
    {
        Rig rig({"680105", "S:680501", "680105"});
        TDlg_FindText& f = *rig.find;
        rig.window->Menu_Hledat_AddrPair->trigger();
        // Colours both directions in one go by searching the request and the reply pattern. The
        // chosen direction must be back at 0 afterwards, or the pattern shown would no longer fit
        // the user's choice.
        f.FndAddrPair_ColorIt->click();
        QCOMPARE(f.FndAddrPair_Direction->currentIndex(), 0);
        QCOMPARE(f.framePattern(), "680105");
        CaptureWindow& w = rig.capture();
        // Sender colours (black on red: 0/9), receiver colours (black on lime: 0/10).
        for (int row = 0; row < 3; ++row) {
            const CellColouring c = w.colouring(row);
            // The colouring is compared in the view's cache and in the store, as it has to be in
            // both: the cache is painted, the store outlives scrolling.
            QCOMPARE(c, rig.window->store().read(row).colouring);
            for (int col = 2; col <= 4; ++col) {
                QCOMPARE(c.flags[size_t(col)], 1);
                QCOMPARE(c.brush[size_t(col)], row == 1 ? 10 : 9);
            }
            // Column 5 lies just after the three-byte pattern and must stay uncoloured.
            QCOMPARE(c.flags[5], 0);
        }
        QCOMPARE(rig.cursor(), "1,2"); // the last hit, of the reply direction

        // A click on any coloured byte of a head counts, not only on its first, hence column 3
        // here and column 4 later.
        f.hexViewClicked(0, 3);
        QCOMPARE(f.FndAddrPairColor_CurrTime->text(), "10:00:00.000");
        QCOMPARE(f.FndAddrPairColor_PrevTime->text(), "Není");
        f.hexViewClicked(0, 2); // the same row again: nothing
        QCOMPARE(f.FndAddrPairColor_PrevTime->text(), "Není");
        f.hexViewClicked(2, 5); // not coloured
        QCOMPARE(f.FndAddrPairColor_CurrTime->text(), "10:00:00.000");
        // A click on another head moves the current time to the previous one and measures between
        // them: 10:00:02 - 10:00:00 gives 2 seconds. The two ignored clicks before must not have
        // shifted anything.
        f.hexViewClicked(2, 4);
        QCOMPARE(f.FndAddrPairColor_PrevTime->text(), "10:00:00.000");
        QCOMPARE(f.FndAddrPairColor_CurrTime->text(), "10:00:02.000");
        QCOMPARE(f.FndAddrPairColor_DiffTime->text(), "00:00:02.000");
    }

    void inspectorShowsDecodedFrame_data()
    {
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("check");
        QTest::newRow("request") << "680105"
                                 << "Bus A"
                                 << "Master"
                                 << "Neznámé";
        // The addresses stand the other way round, so the same pair decodes with Meter5 as the
        // sender.
        QTest::newRow("reply") << "680501"
                               << "Bus A"
                               << "Meter5"
                               << "Neznámé";
        // C5 CD is the Modbus CRC of the first six bytes, with the low byte C5 first.
        QTest::newRow("intact modbus") << "01030000000AC5CD"
                                       << "Modbus RTU"
                                       << "Stanice1"
                                       << "OK";
        // One data byte is changed from 0A to 0B while the check word stays. The frame is still
        // recognised by its address, and just the check fails.
        QTest::newRow("damaged modbus") << "01030000000BC5CD"
                                        << "Modbus RTU"
                                        << "Stanice1"
                                        << "Chyba";
        QTest::newRow("nothing") << "EE"
                                 << "Nenalezen"
                                 << "Nenalezen"
                                 << "Neznámé";
    }
    void inspectorShowsDecodedFrame()
    {
        QFETCH(QString, block);
        QFETCH(QString, protocol);
        QFETCH(QString, sender);
        QFETCH(QString, check);
        Rig rig({block});
        // Going to column 3 first makes the step to column 2 a real change of position where the
        // block has a second byte, so the inspector follows a cursor move.
        rig.capture().setCursor(0, 3);
        rig.capture().setCursor(0, 2);
        PausedPanel* panel = rig.window->findChild<AnalysisModule*>()->pausedPanel();
        QCOMPARE(panel->AddrPair_ProtocolTxt->text(), protocol);
        QCOMPARE(panel->AddrPair_SndrTxt->text(), sender);
        QCOMPARE(panel->AddrPair_CRC->text(), check);
    }

    // A capture opened while paused shows its cursor byte in the inspector, not a blank.
    void openingWhilePausedFillsTheInspector()
    {
        Rig rig({"4142"});
        // The live store file is copied as it is, so it doubles as a saved capture that can be
        // opened.
        rig.dir.writeFile("saved.SSC", rig.dir.readFile("$DATA$.TMP"));
        auto* files = rig.window->findChild<DataFilesModule*>();
        QVERIFY(files->files().OpenDataFile(rig.dir.file("saved.SSC")));
        PausedPanel* panel = rig.window->findChild<AnalysisModule*>()->pausedPanel();
        // Opening puts the cursor on the first byte, 41 hex, which is 65 decimal.
        QCOMPARE(rig.cursor(), "0,2");
        QCOMPARE(panel->HVB_HEX->text(), "41");
        QCOMPARE(panel->HVB_DEC->text(), "65");
    }

    // "Rámce" lists the capture while paused; a chosen frame puts the cursor on its first byte.
    void theFrameListMovesTheCursor()
    {
        Rig rig({"41", "68010599", "42"});
        QVERIFY(rig.window->Menu_Hledat_Ramce->isEnabled());
        rig.window->Menu_Hledat_Ramce->trigger();
        auto* frames = rig.window->findChild<TFrm_Ramce*>();
        QVERIFY(frames->isVisible());
        // Emits the list's signal directly with row 1 and column 2, the first byte of the frame 68
        // 01 05, so the test covers the link to the cursor and not the list's own mouse handling.
        Q_EMIT frames->frameChosen(1, 2);
        QCOMPARE(rig.cursor(), "1,2");
        // Resuming has to hide the list as well as turn off its menu entry, as with the search
        // dialog.
        rig.window->Menu_Komunikace_Pause->trigger();
        QVERIFY(!frames->isVisible());
        QVERIFY(!rig.window->Menu_Hledat_Ramce->isEnabled());
    }
};

QTEST_MAIN(TestFindText)
#include "tst_findtext.moc"
