/*
 * Checks which text and background colour a capture cell gets, and how hand colouring is stored.
 * The table test sets up one combination of found text, mark, copy block, hand colour and cursor
 * and asks CellColourDecision about a single cell; the other tests cover scrolling, toggling,
 * refused colours and removal. Together the table rows fix the order of the layers: the block wins
 * over the mark, the mark over both found text and hand colour, and the cursor recolours what lies
 * beneath. These highlights show only while paused, the cursor also while running.
 */
#include "analysis/core/CellColours.h"
#include "analysis/core/Colouring.h"

#include "AnalysisFixture.h"

// Qt
#include <QtTest>

namespace {

// Colour values are 0x00BBGGRR with red in the low byte, so 0x0000FF is red and 0x00FFFF yellow.
constexpr ColourValue kBlack = 0x000000;
constexpr ColourValue kRed = 0x0000FF;
constexpr ColourValue kNavy = 0x800000;
constexpr ColourValue kYellow = 0x00FFFF;
constexpr ColourValue kWhite = 0xFFFFFF;
// Stands for "not set": the analysis state uses column -1 for a missing mark or match, and no byte
// has that column.
const QPoint kNone(-1, -1);

// Positions are QPoint(column, stored row).
struct Case
{
    // Decides whether found text, mark, block and hand colouring may show; the cursor is painted
    // either way.
    bool paused;
    QPoint foundAt;
    int foundLength;
    QPoint mark;
    QPoint begin;
    QPoint end;
    QPoint userColoured;
    QPoint cursor;
};

} // namespace

// QtTest can hold a Case in a data column only if it is a known metatype. The macro has to stand
// at global scope, after the complete type and before its first use.
Q_DECLARE_METATYPE(Case)

class TestCellColours : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decision_data()
    {
        QTest::addColumn<Case>("state");
        QTest::addColumn<QPoint>("cell");
        QTest::addColumn<ColourValue>("font");
        QTest::addColumn<ColourValue>("brush");
        const QPoint away(11, 5); // cursor on the last byte, away from the cells under test
        const ColourValue dFont = clWindowText;
        const ColourValue dBrush = clWindow;
        auto found = [&](QPoint at, int n) {
            return Case{true, at, n, kNone, kNone, kNone, kNone, away};
        };
        // A match of 4 bytes from column 40: columns 40-41 and 2-3 of the next row.
        for (const auto& [name, cell, hit] :
             {std::tuple{"4 at 40: column 39", QPoint(39, 0), false},
              {"4 at 40: column 40", QPoint(40, 0), true},
              {"4 at 40: column 41", QPoint(41, 0), true},
              {"4 at 40: next row column 2", QPoint(2, 1), true},
              {"4 at 40: next row column 3", QPoint(3, 1), true},
              {"4 at 40: next row column 4", QPoint(4, 1), false},
              {"4 at 40: row after, column 2", QPoint(2, 2), false}}) {
            // A match wraps after column 41 to column 2 of the next row, since columns 0 and 1
            // hold no data bytes. Column 2 of row 2 has to stay plain, which shows that the row is
            // compared and not the column alone.
            QTest::newRow(name) << found(QPoint(40, 0), 4) << cell << (hit ? kRed : dFont)
                                << (hit ? kNavy : dBrush);
        }
        // 44 bytes from column 40: 40-41, the whole next row, 2-3 of the row after.
        for (const auto& [name, cell, hit] :
             {std::tuple{"44 at 40: column 41", QPoint(41, 0), true},
              {"44 at 40: next row column 2", QPoint(2, 1), true},
              {"44 at 40: next row column 41", QPoint(41, 1), true},
              {"44 at 40: row after column 3", QPoint(3, 2), true},
              {"44 at 40: row after column 4", QPoint(4, 2), false}}) {
            // 2 bytes up to the row end, 40 in the full row and 2 more make the 44, so column 3 is
            // the last hit and column 4 the first miss.
            QTest::newRow(name) << found(QPoint(40, 0), 44) << cell << (hit ? kRed : dFont)
                                << (hit ? kNavy : dBrush);
        }
        // The match covers columns 5, 6 and 7; the cell under test is its last byte.
        QTest::newRow("found within one row")
            << found(QPoint(5, 3), 3) << QPoint(7, 3) << kRed << kNavy;
        QTest::newRow("found not painted while running")
            << Case{false, QPoint(40, 0), 4, kNone, kNone, kNone, kNone, away} << QPoint(40, 0)
            << dFont << dBrush;
        // With column -1 and length 4, plain arithmetic would cover columns -1 to 2. The cell at
        // column 2 would light up if the unset column were not recognised.
        QTest::newRow("cleared found text")
            << found(QPoint(-1, 0), 4) << QPoint(2, 0) << dFont << dBrush;

        const QPoint user(5, 3);
        // The hand colour is white on red because decision() replaces the Zvyraz pair, whose
        // default is white on gray.
        QTest::newRow("user colouring")
            << Case{true, kNone, 0, kNone, kNone, kNone, user, away} << user << kWhite << kRed;
        QTest::newRow("user colouring hidden while running")
            << Case{false, kNone, 0, kNone, kNone, kNone, user, away} << user << dFont << dBrush;
        QTest::newRow("mark over user colouring")
            << Case{true, kNone, 0, user, kNone, kNone, user, away} << user << kBlack << kYellow;
        // All three layers meet on one byte: column 5 is marked, coloured by hand and lies between
        // the block's columns 3 and 8.
        QTest::newRow("block inside over mark and user colouring")
            << Case{true, kNone, 0, user, QPoint(3, 3), QPoint(8, 3), user, away} << user << kBlack
            << kRed;
        QTest::newRow("mark over found text")
            << Case{true, QPoint(4, 3), 3, user, kNone, kNone, kNone, away} << user << kBlack
            << kYellow;
        QTest::newRow("block begin")
            << Case{true, kNone, 0, kNone, QPoint(40, 0), kNone, kNone, away} << QPoint(40, 0)
            << kBlack << kRed;
        // With no end set, just the begin cell is painted, so its neighbour stays plain.
        QTest::newRow("inside needs both ends")
            << Case{true, kNone, 0, kNone, QPoint(40, 0), kNone, kNone, away} << QPoint(41, 0)
            << dFont << dBrush;
        // Row 1 lies wholly between the two ends, so its columns must not be compared with theirs:
        // 20 is left of the begin's 40 and right of the end's 3, yet inside.
        QTest::newRow("inside across rows")
            << Case{true, kNone, 0, kNone, QPoint(40, 0), QPoint(3, 2), kNone, away}
            << QPoint(20, 1) << kBlack << kRed;
        QTest::newRow("after the block end")
            << Case{true, kNone, 0, kNone, QPoint(40, 0), QPoint(3, 2), kNone, away} << QPoint(4, 2)
            << dFont << dBrush;
        QTest::newRow("before the block begin")
            << Case{true, kNone, 0, kNone, QPoint(40, 0), QPoint(3, 2), kNone, away}
            << QPoint(39, 0) << dFont << dBrush;
        // Row 4 has data in columns 2 to 5 only. Column 10 lies between the ends by position but
        // holds no byte.
        QTest::newRow("empty cell of a short row inside the block")
            << Case{true, kNone, 0, kNone, QPoint(2, 4), QPoint(5, 5), kNone, away} << QPoint(10, 4)
            << dFont << dBrush;
        QTest::newRow("block not painted while running")
            << Case{false, kNone, 0, kNone, QPoint(40, 0), QPoint(3, 2), kNone, away}
            << QPoint(40, 0) << dFont << dBrush;

        QTest::newRow("cursor on a default cell")
            << Case{false, kNone, 0, kNone, kNone, kNone, kNone, QPoint(7, 5)} << QPoint(7, 5)
            << kWhite << kNavy;
        // On a coloured cell the expected cursor colours are the inverted text and the background
        // XOR navy: 0xFFFFFF becomes 0, and 0x0000FF ^ 0x800000 = 0x8000FF. A default cell gets
        // plain white on navy instead.
        QTest::newRow("cursor on white on red")
            << Case{true, kNone, 0, kNone, kNone, kNone, user, user} << user << kBlack
            << ColourValue(0x8000FF);
        QTest::newRow("cursor on the mark") << Case{true, kNone, 0, user, kNone, kNone, kNone, user}
                                            << user << kWhite << ColourValue(kYellow ^ kNavy);
        QTest::newRow("sent head stays red beside the cursor")
            << Case{true, kNone, 0, kNone, kNone, kNone, kNone, away} << QPoint(0, 3) << kRed
            << dBrush;
    }
    void decision()
    {
        QFETCH(Case, state);
        QFETCH(QPoint, cell);
        QFETCH(ColourValue, font);
        QFETCH(ColourValue, brush);
        AnalysisFixture f;
        // A copy, so the changed pair does not reach the options shared with the other tests.
        ProgramOptions options = ProgramOptions::Current();
        options.setPair(Highlight::Zvyraz, {kWhite, kRed});
        if (state.userColoured != kNone)
            QVERIFY(Colouring::ColourCell(f.window, state.userColoured.y(), state.userColoured.x(),
                                          options.pair(Highlight::Zvyraz),
                                          Colouring::Flag::Toggle));
        // The field order differs: found text and mark take the column before the row, the block
        // takes the row before the column at each end. A swap would still compile, as all are
        // numbers.
        f.state.found = {state.foundAt.x(), state.foundAt.y(), state.foundLength};
        f.state.mark = {state.mark.x(), state.mark.y()};
        f.state.block = {state.begin != kNone, state.begin.y(), state.begin.x(),
                         state.end != kNone,   state.end.y(),   state.end.x()};
        f.window.setCursor(state.cursor.y(), state.cursor.x());
        const PaintState paint{state.paused, false, &f.state, &options};
        CellColours colours;
        CellColourDecision(f.window, paint, cell.y(), cell.x(), colours);
        QCOMPARE(colours.font, font);
        QCOMPARE(colours.brush, brush);
        // The decision reads the cache and the state, never the store.
        f.store.resetRecordsRead();
        CellColourDecision(f.window, paint, cell.y(), cell.x(), colours);
        QCOMPARE(f.store.recordsRead(), qint64(0));
    }

    void highlightsStayOnTheirStoredRowsWhenScrolling()
    {
        AnalysisFixture f;
        // Each 40-byte block fills one row. With the fixture's 6 rows that makes 306, so rows 150
        // to 161 exist and are full.
        for (int i = 0; i < 300; ++i)
            f.pipeline.AppendBlock(QByteArray(40, char(i)), 'R');
        const ProgramOptions& options = ProgramOptions::Current();
        f.state.mark = {7, 150};
        f.state.block = {true, 160, 4, true, 161, 2};
        const PaintState paint{true, false, &f.state, &options};
        const auto brushAt = [&](int viewRow, int column) {
            CellColours colours;
            CellColourDecision(f.window, paint, viewRow, column, colours);
            return colours.brush;
        };
        // Scrolls down and then back up past the first position, which puts stored row 150 in view
        // rows 50, 30 and 80 in turn. The highlights hold stored rows, so the same bytes must stay
        // painted.
        for (qint64 top : {qint64(100), qint64(120), qint64(70)}) {
            f.window.ScrollTo(top, false);
            f.window.setCursor(0, 2);
            QCOMPARE(f.window.TopRow(), top);
            QCOMPARE(brushAt(int(150 - top), 7), kYellow);
            QCOMPARE(brushAt(int(151 - top), 7), clWindow);
            QCOMPARE(brushAt(int(160 - top), 30), kRed);
            QCOMPARE(brushAt(int(161 - top), 3), clWindow);
        }
    }

    void colouringTwiceLeavesTheByteUncoloured()
    {
        AnalysisFixture f;
        const ColourPair pair = ProgramOptions::Current().pair(Highlight::Zvyraz);
        QVERIFY(Colouring::ColourCell(f.window, 1, 7, pair, Colouring::Flag::Toggle));
        CaptureRecord stored = f.store.read(1);
        QCOMPARE(stored.colouring.flags[7], uchar(1));
        QCOMPARE(stored.colouring.font[7], uchar(15)); // white
        QCOMPARE(stored.colouring.brush[7], uchar(8)); // gray
        // The file and the window's cache are compared after each toggle, since painting reads the
        // cache alone and would otherwise show a stale flag.
        QCOMPARE(f.window.colouring(1), stored.colouring);
        QVERIFY(Colouring::ColourCell(f.window, 1, 7, pair, Colouring::Flag::Toggle));
        stored = f.store.read(1);
        QCOMPARE(stored.colouring.flags[7], uchar(0));
        QCOMPARE(stored.colouring.font[7], uchar(15)); // indices are set also when toggled off
        QCOMPARE(f.window.colouring(1), stored.colouring);
        // Unlike Toggle, Set may be repeated: the second call leaves the flag at 1.
        QVERIFY(Colouring::ColourCell(f.window, 1, 7, pair, Colouring::Flag::Set));
        QVERIFY(Colouring::ColourCell(f.window, 1, 7, pair, Colouring::Flag::Set));
        QCOMPARE(f.store.read(1).colouring.flags[7], uchar(1));
    }

    void colouringWritesNothingWithoutARowOrAPaletteColour_data()
    {
        QTest::addColumn<bool>("withRows");
        QTest::addColumn<ColourPair>("pair");
        QTest::newRow("empty capture") << false << ColourPair{kWhite, kRed};
        // Colours are stored as palette indices, so a value without an index cannot be kept. The
        // whole call is refused, even though the other colour of the pair has one.
        QTest::newRow("text colour outside the palette") << true << ColourPair{0x123456, kRed};
        QTest::newRow("background outside the palette") << true << ColourPair{kWhite, 0x123456};
    }
    void colouringWritesNothingWithoutARowOrAPaletteColour()
    {
        QFETCH(bool, withRows);
        QFETCH(ColourPair, pair);
        AnalysisFixture f(withRows);
        const QByteArray before = f.dir.readFile("$DATA$.TMP");
        QVERIFY(!Colouring::ColourCell(f.window, 0, 2, pair, Colouring::Flag::Toggle));
        QCOMPARE(f.dir.readFile("$DATA$.TMP"), before);
        QCOMPARE(f.window.colouring(0), CellColouring{});
    }

    void removeAllColouringClearsEveryStoredRowAndTheCache()
    {
        AnalysisFixture f;
        for (int i = 0; i < 150; ++i)
            f.pipeline.AppendBlock(QByteArray(3, 'x'), 'R');
        const ColourPair pair = ProgramOptions::Current().pair(Highlight::Zvyraz);
        // The store has 6 + 150 = 156 rows, more than the view holds, so the first and the last
        // row cannot both be in the cache. The removal has to reach the file as well.
        for (qint64 row : {qint64(0), qint64(60), f.store.rowCount() - 1})
            QVERIFY(Colouring::ColourCell(f.window, row, 3, pair, Colouring::Flag::Set));
        Colouring::RemoveAllColouring(f.window);
        for (qint64 row = 0; row < f.store.rowCount(); ++row) {
            const CaptureRecord r = f.store.read(row);
            QCOMPARE(r.colouring.flags, (std::array<std::uint8_t, kColourColumns>{}));
        }
        QCOMPARE(f.store.read(60).colouring.font[3], uchar(15)); // indices stay
        for (int r = 0; r < f.window.viewRowCount(); ++r)
            QCOMPARE(f.window.colouring(r), CellColouring{});
    }
};

// Runs without a GUI application, so the code under test must not need widgets.
QTEST_GUILESS_MAIN(TestCellColours)
#include "tst_cellcolours.moc"
