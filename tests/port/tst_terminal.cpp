/*
 * Checks the terminal from single functions up to the whole window. Received bytes pass through
 * EscapeFilter, which takes out escape sequences and tracks colours, then TerminalSession, which
 * decodes, breaks and wraps them, and finally TerminalView, which keeps the last ScrollBackLines
 * lines. Keys go the other way, from the view through the session to the device. Filter and
 * session keep state between blocks, so many tests split their input at awkward places and expect
 * the same result. The lower tests call textOf() or filter() directly; those with a window feed
 * the device and wait for the view.
 */
#include "app/THlavni.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "port/PortFixture.h"
#include "port/core/EscapeFilter.h"
#include "port/core/PortProfiles.h"
#include "port/core/Terminal.h"
#include "port/device/QtSerialDevice.h"
#include "port/widgets/TerminalMode.h"
#include "port/widgets/TerminalView.h"

#include "support/PtyPair.h"

// Qt
#include <QAction>
#include <QLabel>
#include <QStackedWidget>
#include <QTextBlock>
#include <QtTest>

namespace {

// The main window over a device, with the terminal mode attached.
template <typename Device> struct TerminalWindow
{
    // Members are built in this order: the window needs the device's address, and the two
    // references are taken from the finished window. Destruction runs backwards, so the window
    // goes before the device.
    TempAppDir dir;
    ScriptedDialogs dialogs;
    Device device;
    THlavni window{&device};
    TerminalMode& mode = *window.findChild<TerminalMode*>();
    TerminalView& terminal = *mode.COMTerminal;

    // The action is a toggle, so triggering it regardless would switch the mode off when it is
    // already on. Comparing first makes repeated calls harmless.
    void setTerminal(bool on)
    {
        if (window.Menu_Zobrazit_Terminal->isChecked() != on)
            window.Menu_Zobrazit_Terminal->trigger();
    }
    // The terminal's part of the communication settings, as the dialog edits it.
    void setOptions(const TerminalOptions& options)
    {
        auto* profiles = window.template findChild<PortProfiles*>(QStringLiteral("PortProfiles"));
        // Starts from the current values so that only the terminal's part changes and the line
        // settings stay as they are.
        CommSettings values = profiles->values();
        values.terminal = options;
        profiles->edit(values);
    }
};

struct WindowFixture : TerminalWindow<FakeSerialDevice>
{
    WindowFixture()
    {
        // A short receive timeout closes a block soon after the last byte, so tests waiting for a
        // captured row or shown text do not wait long.
        window.pipeline().setReceiveTimeout(1);
        device.open();
    }
    // The actions that terminal mode switches off and gives back on leaving. The search action
    // depends on the pause as well, so tests treat it separately.
    QList<QAction*> dataActions() const
    {
        return {window.Menu_Nastroje_Protokoly, window.Menu_Soubor_OtevritSSC,
                window.Menu_Soubor_UlozitSSC,   window.Menu_Soubor_ExportovatCSV,
                window.Menu_Zobrazit_ASCII,     window.Menu_Zobrazit_HEX,
                window.Menu_Hledat_Hledat};
    }
};

// Received text as the terminal view keeps it: its last ScrollBackLines lines.
struct ShownText
{
    TerminalText text;
    qsizetype breaks = 0;

    void add(const TerminalText& more)
    {
        text.append(more);
        breaks += more.text.count(u'\n');
        // Trimming waits until twice the limit has gathered, so the cut is not repeated for each
        // small piece. KeepLastLines also updates the number of breaks, which keeps the count
        // right for the next call.
        if (breaks > 2 * TerminalSession::ScrollBackLines)
            Terminal::KeepLastLines(text, breaks, TerminalSession::ScrollBackLines);
    }
    [[nodiscard]] TerminalText lastLines() const
    {
        // Trims a copy, so the running text can still be extended after a comparison.
        TerminalText kept = text;
        qsizetype keptBreaks = breaks;
        Terminal::KeepLastLines(kept, keptBreaks, TerminalSession::ScrollBackLines);
        return kept;
    }
};

// The style of each character other than a line break. A break has nothing to draw: a colour
// set before it shows from the next character on, whether the break came in the same block.
QList<TerminalStyle> characterStyles(const TerminalText& text)
{
    QList<TerminalStyle> styles;
    // Two texts can carry the same colours with runs that start on different sides of a line
    // break. Comparing per visible character leaves that difference out.
    for (qsizetype i = 0; i < text.text.size(); ++i) {
        if (text.text[i] != u'\n')
            styles.append(text.styleAt(i));
    }
    return styles;
}

// At least `size` bytes of the pieces in a pseudo-random order.
QByteArray mixOf(const QByteArrayList& pieces, qsizetype size, quint32 seed)
{
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. The result may
    // exceed `size` by part of the last piece, and `pieces` must not be empty.
    QRandomGenerator random(seed);
    QByteArray bytes;
    while (bytes.size() < size)
        bytes += pieces[random.bounded(int(pieces.size()))];
    return bytes;
}

} // namespace

class TestTerminal : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row gives a key, its modifiers, the text that comes with the key event and the bytes
    // expected for the port. Empty bytes mean that the key sends nothing.
    void keysGiveTheirBytes_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        const int none = Qt::NoModifier;
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("letter") << int(Qt::Key_A) << none << "a" << QByteArray("a");
        QTest::newRow("shifted letter")
            << int(Qt::Key_A) << int(Qt::ShiftModifier) << "A" << QByteArray("A");
        // Typed characters are encoded in the port's code page, not in UTF-8: 0xE8 and, below,
        // 0x80 are the Windows-1250 codes of these two characters.
        QTest::newRow("Czech letter") << int(Qt::Key_C) << none << "č" << QByteArray("\xE8");
        QTest::newRow("euro sign")
            << int(Qt::Key_E) << int(Qt::AltModifier) << "€" << QByteArray("\x80");
        QTest::newRow("Enter") << int(Qt::Key_Return) << none << "\r" << QByteArray("\r");
        QTest::newRow("keypad Enter")
            << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "\r" << QByteArray("\r");
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << "\b" << QByteArray("\b");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << none << "\x1B" << QByteArray("\x1B");
        QTest::newRow("Tab") << int(Qt::Key_Tab) << none << "\t" << QByteArray("\t");
        QTest::newRow("Shift+Tab")
            << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << "" << QByteArray("\t");
        // With Ctrl the byte comes from the key, since the text may be empty: C is 0x43 and its
        // low five bits give 0x03. In the same way [ (0x5B) gives 0x1B and @ (0x40) gives 0, while
        // a digit has no such code.
        QTest::newRow("Ctrl+C") << int(Qt::Key_C) << ctrl << "" << QByteArray("\x03");
        QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << ctrl << "\x1A" << QByteArray("\x1A");
        QTest::newRow("Ctrl+[") << int(Qt::Key_BracketLeft) << ctrl << "" << QByteArray("\x1B");
        QTest::newRow("Ctrl+@") << int(Qt::Key_At) << ctrl << "" << QByteArray(1, '\0');
        QTest::newRow("Ctrl+digit") << int(Qt::Key_1) << ctrl << "1" << QByteArray();
        QTest::newRow("arrow") << int(Qt::Key_Left) << none << "" << QByteArray();
        QTest::newRow("function key") << int(Qt::Key_F1) << none << "" << QByteArray();
        // The text of Delete is the character 0x7F, yet nothing is sent, so text alone does not
        // decide.
        QTest::newRow("Delete") << int(Qt::Key_Delete) << none << "\x7F" << QByteArray();
        QTest::newRow("Shift alone")
            << int(Qt::Key_Shift) << int(Qt::ShiftModifier) << "" << QByteArray();
    }
    void keysGiveTheirBytes()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(Terminal::KeyBytes(key, Qt::KeyboardModifiers(modifiers), text), bytes);
    }

    void receivedBytesBecomeRunningText_data()
    {
        QTest::addColumn<QByteArrayList>("blocks");
        QTest::addColumn<QString>("text");
        QTest::newRow("CR LF breaks once") << QByteArrayList{"OK\r\n"} << "OK\n";
        QTest::newRow("next answer on the new line")
            << QByteArrayList{"OK\r\n", "next"} << "OK\nnext";
        // The session has to remember the CR across blocks; otherwise the LF that opens the second
        // block would break the line again.
        QTest::newRow("CR LF split over blocks") << QByteArrayList{"A\r", "\nB"} << "A\nB";
        QTest::newRow("lone CR and lone LF") << QByteArrayList{"A\rB\nC"} << "A\nB\nC";
        QTest::newRow("LF CR is two breaks") << QByteArrayList{"A\n\rB"} << "A\n\nB";
        QTest::newRow("a block continues the line") << QByteArrayList{"AB", "CD"} << "ABCD";
        // The explicit length keeps the leading zero byte, where a plain literal would end. Codes
        // below 0x20 map to U+2400 plus the code, so 0x07 becomes U+2407, and 0x7F becomes U+2421.
        QTest::newRow("control bytes as symbols")
            << QByteArrayList{QByteArray("\x00\x07\x7F", 3)} << "\u2400\u2407\u2421";
        QTest::newRow("tab stays") << QByteArrayList{"a\tb"} << "a\tb";
        QTest::newRow("code page") << QByteArrayList{"\x8A\xE8"} << "Šč";
    }
    void receivedBytesBecomeRunningText()
    {
        QFETCH(QByteArrayList, blocks);
        QFETCH(QString, text);
        PortFixture<FakeSerialDevice> f;
        // One session takes all blocks in order, because its state between blocks is what several
        // rows test. textOf() returns just the new text, so the pieces are joined here.
        TerminalSession session(f.device, f.pipeline);
        QString shown;
        for (const QByteArray& block : blocks)
            shown += session.textOf(block).text;
        QCOMPARE(shown, text);
    }

    void longLinesContinueOnTheNextDisplayLine_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<QByteArrayList>("blocks");
        QTest::addColumn<QString>("text");
        QTest::newRow("wrapped at the width")
            << 4 << QByteArrayList{"abcdefghij"} << "abcd\nefgh\nij";
        // A full line must not wrap until another character needs room. If it wrapped right after
        // "abcd", the CR LF that follows would leave an empty line.
        QTest::newRow("a full line and CR LF break once")
            << 4 << QByteArrayList{"abcd\r\nef"} << "abcd\nef";
        QTest::newRow("a full line and a lone LF break once")
            << 4 << QByteArrayList{"abcd\nef"} << "abcd\nef";
        QTest::newRow("the column goes on over blocks")
            << 4 << QByteArrayList{"ab", "cdef", "\rgh"} << "abcd\nef\ngh";
        // Tab stops are eight columns apart. The first tab moves from column 1 to 8, and "bc" then
        // fills columns 8 and 9. The next stop, 16, lies outside a width of 10, so the second tab
        // opens a new line and "de" again lands at column 8.
        QTest::newRow("a tab goes to the next stop")
            << 10 << QByteArrayList{"a\tbc\tde"} << "a\tbc\n\tde";
        // After nine characters the next stop would be 16, beyond the width of 12, so the break
        // comes before the tab and not after it.
        QTest::newRow("a tab that does not fit starts the next line")
            << 12 << QByteArrayList{"abcdefghi\tx"} << "abcdefghi\n\tx";
    }
    void longLinesContinueOnTheNextDisplayLine()
    {
        QFETCH(int, columns);
        QFETCH(QByteArrayList, blocks);
        QFETCH(QString, text);
        PortFixture<FakeSerialDevice> f;
        TerminalSession session(f.device, f.pipeline);
        session.setColumns(columns);
        QString shown;
        for (const QByteArray& block : blocks)
            shown += session.textOf(block).text;
        QCOMPARE(shown, text);
    }

    void aHugeBlockGivesOnlyWhatTheScrollBackKeeps_data()
    {
        const int lines = TerminalSession::ScrollBackLines;
        QTest::addColumn<QByteArray>("block");
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<int>("lastLineLength");
        QByteArray numbered;
        // Seven lines more than the scroll-back holds, so the first ones must be missing from the
        // result.
        for (int i = 0; i < lines + 7; ++i)
            numbered += QByteArray::number(i) + "\r\n";
        QTest::newRow("short lines") << numbered + "end"
                                     << "end" << 3;
        // 10 MiB without a line break, 100 characters a display line.
        QByteArray stream(10 << 20, 'x');
        stream.back() = 'y';
        // The line begun by "before" counts too: (6 + 10485760) % 100 leaves 66 characters on the
        // last display line. An empty lastLine means that the text of that line is checked only
        // against the reference.
        QTest::newRow("no line break") << stream << "" << (6 + (10 << 20)) % 100;
        // The boundary case: 94 characters complete the line begun by the six of "before", then
        // come lines - 1 full lines and a single character. That is one display line more than is
        // kept, so just the remainder of the first line has to go.
        QTest::newRow("the first lines fill it exactly")
            << QByteArray(94 + 100 * (lines - 1) + 1, 'z') << "z" << 1;
    }
    void aHugeBlockGivesOnlyWhatTheScrollBackKeeps()
    {
        QFETCH(QByteArray, block);
        QFETCH(QString, lastLine);
        QFETCH(int, lastLineLength);
        PortFixture<FakeSerialDevice> f;
        TerminalSession session(f.device, f.pipeline);
        session.setColumns(100);
        (void)session.textOf("before");
        const QString text = session.textOf(block).text;
        // The last lines of the whole text, after a break that ends what came before.
        TerminalSession reference(f.device, f.pipeline);
        reference.setColumns(100);
        const QString full = reference.textOf("before" + block).text;
        const QStringList fullLines = full.split(u'\n');
        const QStringList lines = text.split(u'\n');
        // One entry more than the kept lines, because the text starts with a line break and
        // splitting leaves an empty first entry. That break closes the line already on display, so
        // the block's kept lines do not run on from it.
        QCOMPARE(lines.size(), TerminalSession::ScrollBackLines + 1);
        QVERIFY(lines.first().isEmpty());
        QCOMPARE(lines.mid(1), fullLines.mid(fullLines.size() - TerminalSession::ScrollBackLines));
        QCOMPARE(lines.last().size(), lastLineLength);
        if (!lastLine.isEmpty())
            QCOMPARE(lines.last(), lastLine);
    }

    // A block far longer than the scroll-back shows as the same bytes received a few at a
    // time: text, colours (set before the kept lines, changed in them and at their end), the
    // line and the sequences split over blocks all carry on alike.
    void aLongBlockShowsAsItsBytesInSmallPieces_data()
    {
        QTest::addColumn<int>("columns");
        QTest::addColumn<QByteArrayList>("blocks");
        // Bold from the block's start on, colours only in its last thousand lines.
        QByteArray numbered = "\x1B[1m";
        // Three times the scroll-back makes sure that most of the block is dropped. The bold set
        // at its start must still apply to the lines that are kept.
        for (int i = 0; i < 3 * TerminalSession::ScrollBackLines; ++i) {
            numbered += "line " + QByteArray::number(i);
            if (i >= 3 * TerminalSession::ScrollBackLines - 1000)
                numbered += " \x1B[3" + QByteArray::number(i % 8) + "mcoloured\x1B[39m";
            numbered += "\r\n";
        }
        // The blue background is set in an earlier block and stays in force until the reset before
        // "tail". The sequence for green is cut between its 3 and its 2, across two blocks.
        QTest::newRow("a colour set before the kept lines")
            << 80
            << QByteArrayList{"before \x1B[44m", numbered + "\x1B[0mtail\x1B[3", "2mgreen\r\nnext"};
        // The pieces are separated by a bar, which occurs in none of them. They mix words, each
        // kind of line end, tabs, colour changes, sequences without any visible effect and titles
        // with both endings.
        const QByteArrayList text = QByteArray("word |longer words |\r\n|\r|\n|\t|\x1B[31m|\x1B[m|"
                                               "\x1B[1;44m|\x1B[38;5;9m|\x1B[0m|\x1B[2J|\x1B(B|"
                                               "\x1B[?25l|\x1B]0;title\a|\x1B]2;t\x1B\\")
                                        .split('|');
        QTest::newRow("split sequences around a mixed block")
            << 80 << QByteArrayList{"ab\x1B[3", "1m" + mixOf(text, 400000, 1) + "\x1B[4", "2mX"};
        QTest::newRow("narrow lines") << 13 << QByteArrayList{mixOf(text, 300000, 2), "\tend"};
        QByteArray coloured;
        // A colour change every 97 characters against a wrap every 100 moves the change to another
        // column on each line, so it falls at many distances from the wrap.
        for (int i = 0; i < 3 * TerminalSession::ScrollBackLines; ++i)
            coloured += "\x1B[3" + QByteArray::number(i % 8) + "m" + QByteArray(97, 'x');
        QTest::newRow("coloured lines without a break") << 100 << QByteArrayList{coloured, "y"};
        // The seeded generator writes 32-bit words, hence the size divided by four. Random bytes
        // produce broken and unended sequences that nobody would think to list.
        QByteArray random(1 << 20, '\0');
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
        QTest::newRow("random bytes") << 80 << QByteArrayList{random, "after"};
    }
    void aLongBlockShowsAsItsBytesInSmallPieces()
    {
        QFETCH(int, columns);
        QFETCH(QByteArrayList, blocks);
        PortFixture<FakeSerialDevice> f;
        // Two sessions get the same bytes: one whole blocks, the other small pieces. Both need the
        // same width before the first byte, since wrapping depends on it.
        TerminalSession whole(f.device, f.pipeline);
        TerminalSession pieces(f.device, f.pipeline);
        whole.setColumns(columns);
        pieces.setColumns(columns);
        ShownText wholeText;
        ShownText piecesText;
        qsizetype piece = 0;
        qsizetype mostBreaks = 0;
        for (const QByteArray& block : blocks) {
            const TerminalText text = whole.textOf(block);
            // The longest result over all blocks is recorded to show that the big block really was
            // shortened; equal text alone would not prove that.
            mostBreaks = std::max(mostBreaks, text.text.count(u'\n'));
            wholeText.add(text);
            for (qsizetype at = 0; at < block.size(); at += piece) {
                // Piece lengths run 1, 2, ... 7 and start again, carrying on from one block to the
                // next, so sequences and CR LF pairs are cut in many different places. mid()
                // shortens the last piece at the end of the block.
                piece = piece % 7 + 1;
                piecesText.add(pieces.textOf(block.mid(at, piece)));
            }
            // Compared after each block and not just at the end, so a difference shows up at the
            // block that caused it. Both sides are trimmed first, since they may hold different
            // amounts of older text.
            const TerminalText shown = wholeText.lastLines();
            const TerminalText expected = piecesText.lastLines();
            QCOMPARE(shown.text, expected.text);
            QCOMPARE(characterStyles(shown), characterStyles(expected));
        }
        // The long block gave only what the scroll-back keeps, after a line break.
        QCOMPARE(mostBreaks, qsizetype(TerminalSession::ScrollBackLines));
    }

    void keptTextEndsInTheLastLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("kept");
        QTest::newRow("fewer lines") << "a\nb\nc" << 3 << "a\nb\nc";
        // The break in front of the kept lines stays as well, so two kept lines also mean two
        // breaks. A text that is cut therefore starts with a line break, and one that is short
        // enough is left as it was.
        QTest::newRow("one line more") << "a\nb\nc" << 2 << "\nb\nc";
        // The empty line after the final break counts as a line, so the last two are "d" and the
        // empty one.
        QTest::newRow("many more") << "a\nb\nc\nd\n" << 2 << "\nd\n";
    }
    void keptTextEndsInTheLastLines()
    {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(QString, kept);
        // The caller supplies the number of breaks and gets it back corrected. It must match the
        // text on entry, because the function relies on it.
        qsizetype breaks = text.count(u'\n');
        TerminalText styled{text, {}};
        Terminal::KeepLastLines(styled, breaks, lines);
        QCOMPARE(styled.text, kept);
        QCOMPARE(breaks, kept.count(u'\n'));
    }

    void escapeSequencesAreTakenOut_data()
    {
        QTest::addColumn<QByteArrayList>("blocks");
        QTest::addColumn<QByteArray>("plain");
        QTest::newRow("SGR") << QByteArrayList{"\x1B[32mOK\x1B[0m"} << QByteArray("OK");
        QTest::newRow("cursor movement and erase")
            << QByteArrayList{"\x1B[2J\x1B[1;1HA\x1B[KB\x1B[?25l"} << QByteArray("AB");
        QTest::newRow("window title ended by BEL")
            << QByteArrayList{"\x1B]0;title\aText"} << QByteArray("Text");
        QTest::newRow("window title ended by ST")
            << QByteArrayList{"\x1B]2;title\x1B\\Text"} << QByteArray("Text");
        // The literals are split after \x1B because a hex escape takes in all hex digits that
        // follow: written together, "\x1B7A" would be one escape.
        QTest::newRow("two-byte escapes and charsets") << QByteArrayList{"\x1B"
                                                                         "7A\x1B"
                                                                         "8\x1B(BB"}
                                                       << QByteArray("AB");
        // The cuts fall after an escape, inside a colour sequence, inside a title and between the
        // two bytes that end the title, so the filter must keep each of these states.
        QTest::newRow("split over blocks")
            << QByteArrayList{"A\x1B", "[3", "1mB\x1B]0;t", "i\x1B", "\\C"} << QByteArray("ABC");
        // An unfinished sequence is given up at a control byte, and that byte passes through. The
        // line end survives, only the broken sequence is lost.
        QTest::newRow("broken by a line end")
            << QByteArrayList{"\x1B[12\r\nA"} << QByteArray("\r\nA");
        // A byte that cannot follow an escape is kept as text; the escape itself is dropped.
        QTest::newRow("lone escape before text")
            << QByteArrayList{"\x1B\x01X"} << QByteArray("\x01X");
        // With "0;" the title holds 2 + (MaxString - 2) = MaxString bytes and has no end. At that
        // length the filter gives up, so the next block is plain text again and a stray title
        // start cannot swallow the rest of the stream.
        QTest::newRow("an unended title gives way")
            << QByteArrayList{"\x1B]0;" + QByteArray(EscapeFilter::MaxString - 2, 't'), "after"}
            << QByteArray("after");
        // 0x9B is the one-byte form of the sequence start in some terminals, but a printable
        // character in Windows-1250, so it passes through.
        QTest::newRow("text without sequences")
            << QByteArrayList{"plain \x9B text"} << QByteArray("plain \x9B text");
    }
    void escapeSequencesAreTakenOut()
    {
        QFETCH(QByteArrayList, blocks);
        QFETCH(QByteArray, plain);
        EscapeFilter filter;
        // filter() appends to the output, so one object gathers the plain bytes of all blocks.
        EscapeFilter::Output out;
        for (const QByteArray& block : blocks)
            filter.filter(block, out);
        QCOMPARE(out.plain, plain);
    }

    // Colours are numbered 0 to 15, and -1 stands for the default colour.
    void sgrSetsTheStyle_data()
    {
        QTest::addColumn<QByteArray>("sequence");
        QTest::addColumn<int>("foreground");
        QTest::addColumn<int>("background");
        QTest::addColumn<bool>("bold");
        QTest::newRow("green") << QByteArray("32") << 2 << -1 << false;
        QTest::newRow("bold red on blue") << QByteArray("1;31;44") << 1 << 4 << true;
        // The bright ranges start at 90 and 100 and map to 8 and up: 93 gives 3 + 8 = 11 and 104
        // gives 4 + 8 = 12.
        QTest::newRow("bright") << QByteArray("93;104") << 11 << 12 << false;
        QTest::newRow("256 colours, first 16") << QByteArray("38;5;9;48;5;3") << 9 << 3 << false;
        // Unsupported colours must still take up their own parameters: three for 38;5;200 and five
        // for 48;2;1;2;3. Only then is 33 read as a colour, and the 1 inside is not mistaken for
        // bold.
        QTest::newRow("256 colours beyond 16 and true colour are passed over")
            << QByteArray("38;5;200;48;2;1;2;3;33") << 3 << -1 << false;
        QTest::newRow("reset") << QByteArray("1;31;0") << -1 << -1 << false;
        QTest::newRow("empty is a reset") << QByteArray("") << -1 << -1 << false;
        QTest::newRow("default colours, not bold")
            << QByteArray("31;41;1;39;49;22") << -1 << -1 << false;
        QTest::newRow("a private sequence is no SGR") << QByteArray("?31") << -1 << -1 << false;
    }
    void sgrSetsTheStyle()
    {
        QFETCH(QByteArray, sequence);
        QFETCH(int, foreground);
        QFETCH(int, background);
        QFETCH(bool, bold);
        EscapeFilter filter;
        EscapeFilter::Output out;
        filter.filter("a\x1B[" + sequence + "mb", out);
        QCOMPARE(out.plain, QByteArray("ab"));
        QCOMPARE(filter.style().foreground, qint8(foreground));
        QCOMPARE(filter.style().background, qint8(background));
        QCOMPARE(filter.style().bold, bold);
        // A style entry is written only when the style differs after the sequence. "1;31;0" sets
        // and resets within one sequence and leaves no entry. The position counts plain bytes, so
        // the change stands at 1, the place of "b".
        const bool changed = filter.style() != TerminalStyle{};
        QCOMPARE(out.styles.size(), changed ? 1 : 0);
        if (changed)
            QCOMPARE(out.styles[0].first, qsizetype(1));
    }

    void receivedColoursStyleTheRunningText()
    {
        PortFixture<FakeSerialDevice> f;
        TerminalSession session(f.device, f.pipeline);
        session.setColumns(4);
        TerminalStyle green;
        green.foreground = 2;
        const TerminalText first = session.textOf("\x1B[32mOK \x1B[0mnext");
        // Run positions count characters of the resulting text, without the sequences. Green
        // covers "OK " from 0 and the default style starts at 3, at the "n"; the wrap at four
        // columns then adds a break after it.
        QCOMPARE(first.text, QStringLiteral("OK n\next"));
        QCOMPARE(first.runs, (QList<TerminalText::Run>{{0, green}, {3, {}}}));
        // The colour goes on in the next block until it is reset.
        const TerminalText second = session.textOf("\x1B[32m");
        QVERIFY(second.isEmpty());
        QCOMPARE(session.textOf("go").runs, (QList<TerminalText::Run>{{0, green}}));
        // Clearing also forgets the green still in force, so the next text starts in the default
        // style.
        session.cleared();
        QVERIFY(session.textOf("plain").runs.isEmpty());
    }

    void keptStylesFollowTheirText()
    {
        TerminalStyle red;
        red.foreground = 1;
        // The second run sits at 6, the length of the text: it colours nothing here but carries
        // the style for whatever is appended. It has to survive the cut.
        TerminalText text{QStringLiteral("a\nbc\nd"), {{3, red}, {6, {}}}};
        qsizetype breaks = 2;
        Terminal::KeepLastLines(text, breaks, 1);
        QCOMPARE(text.text, QStringLiteral("\nd"));
        // The cut removes the first four characters. The red run began at 3, before the cut, and
        // is moved to 0 because it still applies there; the end run goes from 6 to 2.
        QCOMPARE(text.runs, (QList<TerminalText::Run>{{0, red}, {2, {}}}));
        TerminalText again{QStringLiteral("a\nbc\nd"), {{3, red}, {6, {}}}};
        breaks = 2;
        Terminal::KeepLastLines(again, breaks, 2);
        QCOMPARE(again.text, QStringLiteral("\nbc\nd"));
        // Here only one character is cut, so both runs simply shift by one.
        QCOMPARE(again.runs, (QList<TerminalText::Run>{{2, red}, {5, {}}}));

        TerminalText joined{QStringLiteral("x"), {{0, red}}};
        // Text without runs is in the default style. After red text, append() has to add an
        // explicit return to the default at 1, or "y" would turn red.
        joined.append(TerminalText{QStringLiteral("y"), {}});
        joined.append(TerminalText{QStringLiteral("z"), {{0, red}}});
        QCOMPARE(joined.runs, (QList<TerminalText::Run>{{0, red}, {1, {}}, {2, red}}));
    }

    void enterSendsTheChosenLineEnd_data()
    {
        QTest::addColumn<int>("lineEnd");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("CR") << int(LineEnd::Cr) << QByteArray("\r");
        QTest::newRow("LF") << int(LineEnd::Lf) << QByteArray("\n");
        QTest::newRow("CR LF") << int(LineEnd::CrLf) << QByteArray("\r\n");
    }
    void enterSendsTheChosenLineEnd()
    {
        QFETCH(int, lineEnd);
        QFETCH(QByteArray, bytes);
        PtyPair pty;
        if (!pty.isValid())
            QSKIP("No pseudo-terminals on this system");
        // A real serial device on a pseudo-terminal, so the bytes are read back at the far end
        // instead of from a fake's record.
        TerminalWindow<QtSerialDevice> f;
        LineSettings line;
        line.port = pty.path();
        f.device.setLineSettings(line);
        QVERIFY(f.window.findChild<PortControl*>()->OpenPort());
        f.setOptions({LineEnd(lineEnd), false});
        f.setTerminal(true);
        QTest::keyClicks(&f.terminal, QStringLiteral("AT"));
        QTest::keyClick(&f.terminal, Qt::Key_Return);
        QTest::keyClick(&f.terminal, Qt::Key_Enter, Qt::KeypadModifier);
        // Ctrl+M is the carriage return itself, whatever Enter sends.
        QTest::keyClick(&f.terminal, Qt::Key_M, Qt::ControlModifier);
        // Return and keypad Enter both give the chosen line end, and Ctrl+M adds a bare CR after
        // them.
        const QByteArray expected = "AT" + bytes + bytes + "\r";
        QCOMPARE(pty.read(expected.size()), expected);
        QVERIFY(f.terminal.toPlainText().isEmpty()); // no echo
    }

    void localEchoShowsTypedTextInItsColour()
    {
        WindowFixture f;
        f.setOptions({LineEnd::CrLf, true});
        f.setTerminal(true);
        QTest::keyClicks(&f.terminal, QStringLiteral("ok"));
        QTest::keyClick(&f.terminal, Qt::Key_Return);
        f.device.feed("answer");
        // Enter goes out as one write of two bytes, while the echo below shows it as a single line
        // break.
        QCOMPARE(f.device.writes, (QByteArrayList{"o", "k", "\r\n"}));
        QTRY_COMPARE(f.terminal.toPlainText(), QStringLiteral("ok\nanswer"));
        const QTextBlock typed = f.terminal.document()->firstBlock();
        const QTextBlock received = typed.next();
        // The echo flag marks typed text, and the view picks its colour from the style, so
        // received text next to it keeps its own.
        TerminalStyle echo;
        echo.echo = true;
        QCOMPARE(typed.begin().fragment().charFormat().foreground().color(),
                 TerminalView::ForegroundOf(echo));
        QCOMPARE(received.begin().fragment().charFormat().foreground().color(), QColor(Qt::white));
        // Nothing is echoed of what is not sent.
        f.window.Menu_Komunikace_Pause->trigger();
        QTest::keyClicks(&f.terminal, QStringLiteral("x"));
        // Two refresh periods give an unwanted echo time to appear; comparing at once could pass
        // too early.
        QTest::qWait(2 * TerminalView::RefreshMs);
        QCOMPARE(f.terminal.toPlainText(), QStringLiteral("ok\nanswer"));
    }

    void aColouredAnswerShowsInItsColourWithoutEscapes()
    {
        WindowFixture f;
        f.setTerminal(true);
        f.device.feed("\x1B[32mOK \x1B[0m\x1B[1mbold\x1B[0m\r\n");
        QTRY_COMPARE(f.terminal.toPlainText(), QStringLiteral("OK bold\n"));
        // Qt splits a block into fragments where the format changes, so walking over them shows
        // where each style begins and ends.
        QTextBlock::iterator it = f.terminal.document()->firstBlock().begin();
        const QTextFragment ok = it.fragment();
        QCOMPARE(ok.text(), QStringLiteral("OK "));
        TerminalStyle green;
        green.foreground = 2;
        QCOMPARE(ok.charFormat().foreground().color(), TerminalView::ForegroundOf(green));
        // The fixed value pins the palette itself; the comparison above would still pass if the
        // view's colour for green changed.
        QCOMPARE(ok.charFormat().foreground().color(), QColor(0x0D, 0xBC, 0x79));
        ++it;
        QCOMPARE(it.fragment().text(), QStringLiteral("bold"));
        QCOMPARE(it.fragment().charFormat().fontWeight(), int(QFont::Bold));
        QCOMPARE(it.fragment().charFormat().foreground().color(), QColor(Qt::white));
    }

    void typingWritesOnlyWhenOpenAndRunning()
    {
        PortFixture<FakeSerialDevice> f;
        TerminalSession session(f.device, f.pipeline);
        // Keys typed while the port is closed or the capture is paused are dropped, not stored:
        // after reopening or resuming, neither "A" nor "C" is written late.
        session.ComTerminalKeyPress("A"); // closed
        f.device.open();
        session.ComTerminalKeyPress("B");
        f.pipeline.setPaused(true);
        session.ComTerminalKeyPress("C");
        f.pipeline.setPaused(false);
        session.ComTerminalKeyPress("D");
        QCOMPARE(f.device.writes, (QByteArrayList{"B", "D"}));
        // Typed bytes are not captured.
        QCOMPARE(f.store.rowCount(), qint64(0));
    }

    void modeSwitchesTheViewsThePanelAndTheActions()
    {
        WindowFixture f;
        QVERIFY(f.window.Menu_Zobrazit_Terminal->isEnabled());
        QVERIFY(!f.window.Menu_Zobrazit_Terminal->isChecked());
        QCOMPARE(f.window.BottomStack->currentWidget(), f.window.CapturePane);
        QCOMPARE(f.terminal.objectName(), QStringLiteral("COMTerminal"));
        QCOMPARE(f.mode.Panel_PozastavenoTerminal->text(),
                 QStringLiteral("Komunikace je pozastavena, v režimu TERMINÁL nejsou přístupné "
                                "žádné funkce pro práci s daty."));
        // A hidden action cannot be enabled; "Protokoly ..." is shown only with ShowProtocols.
        for (QAction* action : f.dataActions()) {
            action->setVisible(true);
            action->setEnabled(true);
        }

        f.window.show();
        // Focus and isVisible() below depend on a window that is really on screen, so the test
        // waits for it.
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.setTerminal(true);
        QVERIFY(f.window.terminalShown());
        QCOMPARE(f.window.BottomStack->currentWidget(), &f.terminal);
        QCOMPARE(QApplication::focusWidget(), &f.terminal);
        // isHidden() reads the notice's own flag. The notice is already switched on here, but it
        // becomes visible only with the pause panel, after the pause is triggered.
        QVERIFY(!f.mode.Panel_PozastavenoTerminal->isHidden());
        // Pausing shows the paused panel, and the notice covers it.
        f.window.Menu_Komunikace_Pause->trigger();
        QTRY_VERIFY(f.mode.Panel_PozastavenoTerminal->isVisible());
        QCOMPARE(f.mode.Panel_PozastavenoTerminal->geometry(), f.window.Panel_Pozastaveno->rect());
        f.window.Menu_Komunikace_Pause->trigger();
        for (QAction* action : f.dataActions())
            QVERIFY2(!action->isEnabled(), qPrintable(action->objectName()));

        f.setTerminal(false);
        QVERIFY(!f.window.terminalShown());
        QCOMPARE(f.window.BottomStack->currentWidget(), f.window.CapturePane);
        QVERIFY(f.mode.Panel_PozastavenoTerminal->isHidden());
        // The search is enabled exactly while paused, and the pause was left above.
        for (QAction* action : f.dataActions())
            QVERIFY2(action->isEnabled() == (action != f.window.Menu_Hledat_Hledat),
                     qPrintable(action->objectName()));
    }

    void actionsReturnToTheStateOthersGaveThem()
    {
        WindowFixture f;
        // Switched off before the terminal is shown, so leaving the mode must not switch it on.
        f.window.Menu_Soubor_OtevritSSC->setEnabled(false);
        QVERIFY(!f.window.Menu_Soubor_UlozitSSC->isEnabled()); // nothing captured yet
        f.setTerminal(true);
        // A received block enables saving and export while the terminal is shown.
        f.device.feed("data");
        QTRY_VERIFY(f.window.Menu_Soubor_UlozitSSC->isEnabled());
        QVERIFY(f.window.Menu_Soubor_ExportovatCSV->isEnabled());
        QVERIFY(!f.window.Menu_Hledat_Hledat->isEnabled());
        f.setTerminal(false);
        // Saving was disabled on entry and enabled during the mode. The later state counts: the
        // mode gives back what others last asked for, not a copy taken on entry.
        QVERIFY(f.window.Menu_Soubor_UlozitSSC->isEnabled());
        QVERIFY(!f.window.Menu_Soubor_OtevritSSC->isEnabled());
    }

    void hiddenActionsAreLeftAlone()
    {
        WindowFixture f;
        QAction* protokoly = f.window.Menu_Nastroje_Protokoly;
        protokoly->setVisible(false);
        // A hidden action reports itself disabled whatever was requested. If the mode took that as
        // the state to return to, the action would still be disabled once shown again.
        protokoly->setEnabled(true);
        f.setTerminal(true);
        f.setTerminal(false);
        protokoly->setVisible(true);
        QVERIFY(protokoly->isEnabled());
    }

    void typedKeysGoToThePortOneWriteEach()
    {
        WindowFixture f;
        f.setTerminal(true);
        QTest::keyClicks(&f.terminal, QStringLiteral("AB"));
        QTest::keyClick(&f.terminal, Qt::Key_Return);
        QCOMPARE(f.device.writes, (QByteArrayList{"A", "B", "\r"}));
        QVERIFY(f.terminal.toPlainText().isEmpty());

        f.window.Menu_Komunikace_Pause->trigger();
        QTest::keyClicks(&f.terminal, QStringLiteral("C"));
        // Still three writes: the key typed during the pause is dropped.
        QCOMPARE(f.device.writes.size(), 3);
    }

    void everyKeyWithACodeGoesToThePort_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("action"); // the one action the key triggers, if any
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << QByteArray("\t")
                             << QString();
        QTest::newRow("Shift+Tab")
            << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << QByteArray("\t") << QString();
        // Shortcuts of the window elsewhere.
        QTest::newRow("Ctrl+P") << int(Qt::Key_P) << ctrl << QByteArray("\x10") << QString();
        QTest::newRow("Ctrl+R") << int(Qt::Key_R) << ctrl << QByteArray("\x12") << QString();
        QTest::newRow("Ctrl+Shift+C")
            << int(Qt::Key_C) << int(ctrl | Qt::ShiftModifier) << QByteArray("\x03") << QString();
        QTest::newRow("Ctrl+O") << int(Qt::Key_O) << ctrl << QByteArray("\x0F") << QString();
        QTest::newRow("Ctrl+S") << int(Qt::Key_S) << ctrl << QByteArray("\x13") << QString();
        QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << ctrl << QByteArray("\x11") << QString();
        // Ctrl+T leaves terminal mode; a shortcut without a control code keeps its action.
        QTest::newRow("Ctrl+T") << int(Qt::Key_T) << ctrl << QByteArray()
                                << QStringLiteral("Menu_Zobrazit_Terminal");
        QTest::newRow("Ctrl+Del") << int(Qt::Key_Delete) << ctrl << QByteArray()
                                  << QStringLiteral("Menu_Komunikace_VymazatObsah");
    }
    void everyKeyWithACodeGoesToThePort()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QByteArray, written);
        QFETCH(QString, action);
        WindowFixture f;
        f.device.feed("shown");
        QTRY_COMPARE(f.window.store().rowCount(), qint64(1));
        f.window.show();
        f.window.activateWindow();
        // Shortcuts and keyboard focus work only in the active window; without this wait a
        // shortcut could seem to be held back when it was merely not live.
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        f.setTerminal(true);
        // The Edit actions a paused capture with a block would offer, so that their shortcuts
        // are live.
        f.window.Menu_Editace_KopirovatBlok->setEnabled(true);
        f.window.Menu_Nastroje_ReportBug->setEnabled(true);
        f.window.Menu_Soubor_OtevritSSC->setEnabled(true);
        f.window.Menu_Soubor_UlozitSSC->setEnabled(true);
        QStringList triggered;
        // Listens to each action of the window, so a key that reaches the port and also sets off
        // some shortcut is caught, whichever action it belongs to.
        for (QAction* each : f.window.findChildren<QAction*>())
            connect(each, &QAction::triggered, &f.window,
                    [&triggered, each] { triggered.append(each->objectName()); });

        QTest::keyClick(&f.terminal, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // A key does exactly one thing: it is written once, or it triggers its one action and
        // nothing is written.
        QCOMPARE(f.device.writes, written.isEmpty() ? QByteArrayList() : QByteArrayList{written});
        QCOMPARE(triggered, action.isEmpty() ? QStringList() : QStringList{action});
        const bool left = action == QLatin1String("Menu_Zobrazit_Terminal");
        QCOMPARE(f.window.terminalShown(), !left);
        if (!left)
            QCOMPARE(QApplication::focusWidget(), &f.terminal);
        QVERIFY(!f.window.pipeline().Paused());
    }

    void receivedBlocksAreShownAlsoWhenHidden()
    {
        WindowFixture f;
        f.device.feed("hidden\r\n");
        QTRY_COMPARE(f.window.store().rowCount(), qint64(1));
        f.setTerminal(true);
        // Compared without waiting: text received while hidden has to be in the view as soon as
        // the mode is switched on.
        QCOMPARE(f.terminal.toPlainText(), QStringLiteral("hidden\n"));
        f.device.feed("OK");
        QTRY_COMPARE(f.terminal.toPlainText(), QStringLiteral("hidden\nOK"));
        // The cursor stands at the end, so the newest text stays in view.
        QCOMPARE(f.terminal.textCursor().position(), f.terminal.toPlainText().size());
        // Sent blocks are captured but not shown.
        f.window.pipeline().AppendBlock("sent", 'S');
        QCOMPARE(f.terminal.toPlainText(), QStringLiteral("hidden\nOK"));
    }

    void theViewKeepsTheScrollBackShownOrHidden_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::newRow("shown") << true;
        QTest::newRow("hidden") << false;
    }
    void theViewKeepsTheScrollBackShownOrHidden()
    {
        QFETCH(bool, shown);
        WindowFixture f;
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        f.setTerminal(true);
        // The width is read while the terminal is on screen, since it depends on the size of the
        // view. Blocks are then sized by it, also in the hidden case.
        const int columns = f.terminal.columns();
        f.setTerminal(shown);
        QString received;
        // Collects everything the session hands on, which gives the full text to compare the
        // view's last lines with.
        connect(f.window.findChild<TerminalSession*>(), &TerminalSession::textReceived,
                [&received](const TerminalText& text) { received += text.text; });
        // Blocks of long lines, and lines that end in some blocks.
        for (int i = 0; i < 40; ++i) {
            // Each block is about 700 display lines, plus `i` characters so that the blocks end at
            // different columns. Every third block, from the first, ends its line; the others are
            // continued by the next one.
            f.device.feed(QByteArray(columns * 700 + i, char('a' + i % 26)) +
                          (i % 3 ? QByteArray() : QByteArray("\r\n")));
            // Ends the block at once by calling the timer's slot, so each feed becomes a block of
            // its own.
            f.window.pipeline().RCVTimeOutTimer();
            // While hidden the view is not filled at all; the kept text is handed over when it is
            // shown.
            if (!shown)
                QVERIFY(f.terminal.toPlainText().isEmpty());
        }
        f.setTerminal(true);
        const QStringList all = received.split(u'\n');
        QTRY_COMPARE(f.terminal.toPlainText().size(),
                     all.mid(all.size() - TerminalSession::ScrollBackLines).join(u'\n').size());
        const QStringList lines = f.terminal.toPlainText().split(u'\n');
        // Exactly the scroll-back, with no empty first line: the break that opens a shortened text
        // must not become a line of its own in the view.
        QCOMPARE(f.terminal.document()->blockCount(), TerminalSession::ScrollBackLines);
        QCOMPARE(lines, all.mid(all.size() - TerminalSession::ScrollBackLines));
        for (const QString& line : lines)
            QVERIFY(line.size() <= columns);
        // A full display line fits the view: the view does not wrap it again.
        (void)f.terminal.grab();
        QTextBlock full = f.terminal.document()->lastBlock();
        // Goes back from the end to the nearest line of full width, since the last one may be
        // shorter. A full line must exist near the end, or the loop would run out of blocks.
        while (full.text().size() != columns)
            full = full.previous();
        QVERIFY(full.layout()->lineCount() > 0); // laid out: in view
        QCOMPARE(full.layout()->lineCount(), 1);
        // Qt counts the closing paragraph mark as a character, so the end of the text is one less
        // than characterCount().
        QCOMPARE(f.terminal.textCursor().position(), f.terminal.document()->characterCount() - 1);
    }

    void pausedBlocksDoNotReachTheTerminal()
    {
        WindowFixture f;
        f.setTerminal(true);
        f.window.Menu_Komunikace_Pause->trigger();
        f.device.feed("dropped");
        // Longer than the receive timeout, so the dropped block is over before the capture resumes
        // and cannot join the next one.
        QTest::qWait(20);
        f.window.Menu_Komunikace_Pause->trigger();
        f.device.feed("kept");
        QTRY_COMPARE(f.terminal.toPlainText(), QStringLiteral("kept"));
    }

    void clearingWithTheTerminalShownEmptiesOnlyTheTerminal()
    {
        WindowFixture f;
        // Ends in a lone CR on purpose: clearing must also forget it, or the LF fed later would be
        // taken as the second half of a CR LF and give no break.
        f.device.feed("A\r");
        QTRY_COMPARE(f.window.store().rowCount(), qint64(1));
        f.setTerminal(true);
        f.window.Menu_Komunikace_VymazatObsah->trigger();
        QVERIFY(f.terminal.toPlainText().isEmpty());
        // Clearing the terminal asks nothing, since the captured data stay: both blocks are still
        // in the store at the end.
        QVERIFY(f.dialogs.asked.isEmpty());
        // A line feed after the clear is a line break of its own.
        f.device.feed("\nB");
        QTRY_COMPARE(f.terminal.toPlainText(), QStringLiteral("\nB"));
        f.setTerminal(false);
        QCOMPARE(f.window.store().rowCount(), qint64(2));
    }
};

// The test class is defined in this source file, so the generated moc code has to be included
// below it, where the class is already known.
QTEST_MAIN(TestTerminal)
#include "tst_terminal.moc"
