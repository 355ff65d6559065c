/*
 * Tests the path of captured bytes from the pipeline, which cuts a block into rows of up to 40
 * bytes, through the store, which keeps each row as a 270-byte record on disk, to the window,
 * which holds at most 100 of those rows for display. Most tests drive the three through one
 * Fixture and then compare the window with what the store reads back. Others limit the file size
 * or the recording sink, to check that the file, the row count and the recording still agree after
 * a write stops part way.
 */
#include "analysis/core/CellColours.h"
#include "base/core/Conversions.h"
#include "base/core/Errors.h"
#include "capture/core/CaptureKeys.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"

#include "support/TempAppDir.h"
#include "tst_datafiles_support.h"

// Qt
#include <QtTest>
// std
#include <optional>
#include <vector>

namespace {

// Steps by 7 modulo 256, so a value returns only after 256 bytes. Neighbouring rows of 40 bytes
// differ by 280 mod 256 = 24 in each cell, which makes a skipped or doubled row show up in a
// comparison.
QByteArray bytesOf(int n, int seed = 0)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 7 + seed) & 0xFF);
    return b;
}

// A store of n rows, row i holding one block of one byte whose value is i % 256.
struct Fixture
{
    // The order of these four members matters: each is built from the one before it. Destruction
    // runs the other way, so the store goes before the directory that holds its file.
    TempAppDir dir;
    CaptureStore store{dir.file("$DATA$.TMP")};
    CaptureWindow window{store};
    CapturePipeline pipeline{window};
    Fixture()
    {
        // A fixed clock makes the head of each row predictable, here "12:34:56.789" after the
        // direction letter.
        pipeline.setClock([] { return QTime(12, 34, 56, 789); });
    }
    // Each block is a single byte and so becomes a row of its own. The values start again from 0
    // on each call and wrap after 255, so row 256 holds the same byte as row 0.
    void fillRows(int n)
    {
        for (int i = 0; i < n; ++i)
            pipeline.AppendBlock(QByteArray(1, char(i)), 'R');
    }
    // Stored row index shown in a view row, read back from its count cell's block value.
    void verifyWindowMatchesStore()
    {
        // Needs at least one stored row: with an empty store the window still shows its single
        // initial row, and this comparison would fail. A failing check leaves only this helper,
        // and the calling test runs on.
        QCOMPARE(window.viewRowCount(), int(std::min<qint64>(store.rowCount(), 100)));
        for (int r = 0; r < window.viewRowCount(); ++r) {
            ViewRow expected;
            QVERIFY(CaptureWindow::fillRow(expected, store.read(window.TopRow() + r)));
            QCOMPARE(window.row(r).hex, expected.hex);
            QCOMPARE(window.row(r).asc, expected.asc);
        }
    }
};

// A recording that takes at most `room` rows (all with -1), then fails as a full disk does.
class LimitedSink : public RowSink
{
public:
    explicit LimitedSink(qint64 room) : m_room(room) {}
    // Keeps the part that fits before throwing, and reports its size in the exception. With room
    // for 4 and 10 records offered, 4 are kept and the error says 4 were taken.
    void appendRows(const CaptureRecord* records, qsizetype count) override
    {
        // The room left is counted over the sink's whole life, so rows from earlier calls use it
        // up too.
        const qsizetype taken =
            m_room < 0 ? count : qsizetype(std::min<qint64>(count, m_room - rows.size()));
        rows.append(QList<CaptureRecord>(records, records + taken));
        if (taken < count)
            throw StoreWriteError(QStringLiteral("rec.SSC"), ENOSPC, taken);
    }
    QList<CaptureRecord> rows;

private:
    qint64 m_room;
};

// n records of distinct rows.
std::vector<CaptureRecord> recordsOf(int n)
{
    std::vector<CaptureRecord> records(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        records[size_t(i)].setRowText("R-00:00:00.000," + QByteArray::number(i + 1));
    return records;
}

} // namespace

class TestCaptureStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void recordIsExactly270Bytes()
    {
        // The file is read while the store is still open, so an appended row has to be in the file
        // without the store being closed first.
        Fixture f;
        f.pipeline.AppendBlock(QByteArray("\x41\x42\x0D"), 'R');
        QCOMPARE(f.store.rowCount(), qint64(1));
        const QByteArray raw = f.dir.readFile("$DATA$.TMP");
        QCOMPARE(raw.size(), 270);
        // A row has 42 fields: head, count and 40 byte cells, hence 41 commas. Four stand in the
        // written part and 37 follow for the empty cells.
        const QByteArray text = "R-12:34:56.789,3,41,42,0D" + QByteArray(37, ',');
        // The first byte of a record is the length of its text, here 25 + 37 = 62, and the text
        // follows directly after it.
        QCOMPARE(uchar(raw[0]), uchar(text.size()));
        QCOMPARE(raw.mid(1, text.size()), text);
        QCOMPARE(raw.mid(141, 43), QByteArray(43, '\0')); // no user colour
    }

    void blockSplitsIntoRows_data()
    {
        QTest::addColumn<int>("size");
        // The count field is a running total within the block, not the size of the row: 95 bytes
        // give 40, 80 and 95.
        QTest::addColumn<QList<int>>("counts");
        QTest::newRow("40") << 40 << QList<int>{40};
        QTest::newRow("41") << 41 << QList<int>{40, 41};
        QTest::newRow("81") << 81 << QList<int>{40, 80, 81};
        QTest::newRow("95") << 95 << QList<int>{40, 80, 95};
    }
    void blockSplitsIntoRows()
    {
        QFETCH(int, size);
        QFETCH(QList<int>, counts);
        Fixture f;
        const QByteArray block = bytesOf(size);
        f.pipeline.AppendBlock(block, 'S');
        QCOMPARE(f.store.rowCount(), qint64(counts.size()));
        QByteArray back;
        for (int r = 0; r < counts.size(); ++r) {
            const QStringList fields = f.store.read(r).fields();
            QCOMPARE(fields.size(), 42);
            // Only the first row of a block carries the direction and time; continuation rows
            // leave the head empty.
            QCOMPARE(fields[0].isEmpty(), r > 0);
            QCOMPARE(fields[1], QString::number(counts[r]));
            // Taking the previous total away gives the bytes in this row, for example 95 - 80 = 15
            // in the last row of 95 bytes. The cells after them must be empty.
            const int inRow = counts[r] - (r > 0 ? counts[r - 1] : 0);
            for (int c = 2; c < 42; ++c) {
                QCOMPARE(fields[c].isEmpty(), c - 2 >= inRow);
                if (!fields[c].isEmpty())
                    back += char(fields[c].toInt(nullptr, 16));
            }
        }
        QCOMPARE(back, block);
        QCOMPARE(f.store.read(0).fields()[0], QStringLiteral("S-12:34:56.789"));
        f.verifyWindowMatchesStore();
    }

    void storedRowReadsBackByteForByte()
    {
        Fixture f;
        // Covers every byte value, so control characters and values above 127 must also be shown
        // as exactly one character that converts back. The 256 bytes fill six rows and 16 cells of
        // a seventh.
        QByteArray all(256, '\0');
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        f.pipeline.AppendBlock(all, 'R');
        QByteArray back;
        for (qint64 r = 0; r < f.store.rowCount(); ++r) {
            ViewRow row;
            QVERIFY(CaptureWindow::fillRow(row, f.store.read(r)));
            // The first empty cell ends the row, which is how the short last row stops after its
            // 16 bytes.
            for (int c = 2; c < 42 && !row.cellEmpty(c); ++c) {
                QCOMPARE(row.asc[size_t(c)].size(), 1);
                back += Conv::TextToBytes(row.asc[size_t(c)]);
            }
        }
        QCOMPARE(back, all);
    }

    void firstBlockUsesInitialRow()
    {
        Fixture f;
        f.pipeline.AppendBlock("ab", 'R');
        // The window starts with one blank row. The first block fills that row instead of adding
        // another, and the second block is the first to make the window grow.
        QCOMPARE(f.window.viewRowCount(), 1);
        f.pipeline.AppendBlock("cd", 'S');
        QCOMPARE(f.window.viewRowCount(), 2);
        f.pipeline.clearCapture();
        QCOMPARE(f.store.rowCount(), qint64(0));
        f.pipeline.AppendBlock("ef", 'R');
        // After a clear the window is back to one blank row, so this block must overwrite it. The
        // 65 checked next is the hex code of "e".
        QCOMPARE(f.window.viewRowCount(), 1);
        QCOMPARE(f.window.row(0).hex[2], QStringLiteral("65"));
    }

    void scrollToWithFewRowsChangesNothing()
    {
        Fixture f;
        // With exactly 100 rows the whole capture fits in the window, so 0 is the only possible
        // top row whatever the target.
        f.fillRows(100);
        for (qint64 target : {qint64(-5), qint64(0), qint64(50), qint64(1000)}) {
            f.window.ScrollTo(target, true);
            QCOMPARE(f.window.TopRow(), qint64(0));
            QCOMPARE(f.window.viewRowCount(), 100);
        }
    }

    void scrollToClampsAndMatchesForcedReload_data()
    {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("target");
        QTest::addColumn<qint64>("expectedTop");
        // Moves of 99, 100 and 101 lie around the point where the old and new windows stop sharing
        // rows: 99 leaves one row in common, 100 leaves none.
        QTest::newRow("down 1") << qint64(100) << qint64(101) << qint64(101);
        QTest::newRow("down 99") << qint64(100) << qint64(199) << qint64(199);
        QTest::newRow("down 100") << qint64(100) << qint64(200) << qint64(200);
        QTest::newRow("down 101") << qint64(100) << qint64(201) << qint64(201);
        QTest::newRow("up 1") << qint64(300) << qint64(299) << qint64(299);
        QTest::newRow("up 99") << qint64(300) << qint64(201) << qint64(201);
        QTest::newRow("up 100") << qint64(300) << qint64(200) << qint64(200);
        QTest::newRow("up 101") << qint64(300) << qint64(199) << qint64(199);
        // The last possible top is 1000 - 100 = 900, so that the window stays full.
        QTest::newRow("beyond end") << qint64(0) << qint64(5000) << qint64(900);
        QTest::newRow("negative") << qint64(500) << qint64(-3) << qint64(0);
    }
    void scrollToClampsAndMatchesForcedReload()
    {
        QFETCH(qint64, start);
        QFETCH(qint64, target);
        QFETCH(qint64, expectedTop);
        Fixture f;
        f.fillRows(1000);
        // The forced load gives a known start. The next call is not forced and may reuse rows
        // already in memory, so the result is compared with the store row by row.
        f.window.ScrollTo(start, false, true);
        QCOMPARE(f.window.TopRow(), start);
        f.window.ScrollTo(target, false);
        QCOMPARE(f.window.TopRow(), expectedTop);
        f.verifyWindowMatchesStore();
    }

    void scrollBarReachesEveryStoredRow_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("visible");
        QTest::newRow("50 rows, 12 on screen") << 50 << 12;
        QTest::newRow("100 rows, 12 on screen") << 100 << 12;
        QTest::newRow("101 rows, 99 on screen") << 101 << 99;
        QTest::newRow("1000 rows, 12 on screen") << 1000 << 12;
        QTest::newRow("1000 rows, 1 on screen") << 1000 << 1;
        QTest::newRow("1000 rows, the whole window") << 1000 << 100;
        QTest::newRow("8 rows, 12 on screen") << 8 << 12;
    }
    void scrollBarReachesEveryStoredRow()
    {
        QFETCH(int, rows);
        QFETCH(int, visible);
        Fixture f;
        f.window.setVisibleRows(visible);
        f.fillRows(rows);
        const qint64 maximum = f.window.scrollMaximum();
        // The range depends on the rows on screen, not on the 100 loaded ones: 1000 rows with 12
        // on screen give 988, and 8 rows with 12 on screen give 0.
        QCOMPARE(maximum, std::max<qint64>(0, rows - visible));
        const int onScreen = std::min(rows, visible);
        // Checks the position and each visible row against the store. The rows on screen must also
        // lie wholly inside the loaded window, or some of them would have no data.
        const auto verifyShownFrom = [&](qint64 position) {
            QCOMPARE(f.window.scrollPosition(), position);
            QVERIFY(f.window.firstShownRow() + onScreen <= f.window.viewRowCount());
            for (int i = 0; i < onScreen; ++i) {
                ViewRow expected;
                QVERIFY(CaptureWindow::fillRow(expected, f.store.read(position + i)));
                QCOMPARE(f.window.row(f.window.firstShownRow() + i).hex, expected.hex);
            }
        };
        // Dragged down through the whole capture and back up, a row at a time.
        for (qint64 position = 0; position <= maximum; ++position) {
            // Single steps pass through each point where the loaded window itself has to move
            // because the rows on screen have reached its edge.
            f.window.ShowFrom(position);
            verifyShownFrom(position);
        }
        for (qint64 position = maximum; position >= 0; --position) {
            f.window.ShowFrom(position);
            verifyShownFrom(position);
        }
        // Jumps, and positions beyond the ends.
        for (qint64 position : {maximum / 2, std::min<qint64>(3, maximum), maximum, qint64(0)}) {
            f.window.ShowFrom(position);
            verifyShownFrom(position);
        }
        // Positions outside the range are clamped to its ends, not refused.
        f.window.ShowFrom(maximum + 50);
        verifyShownFrom(maximum);
        f.window.ShowFrom(-7);
        verifyShownFrom(0);
    }

    void cursorMovesKeepTheCursorRowOnScreen()
    {
        Fixture f;
        f.window.setVisibleRows(12);
        const auto cursorOnScreen = [&f] {
            const int row = f.window.cursorRow();
            return row >= f.window.firstShownRow() && row < f.window.firstShownRow() + 12;
        };
        f.fillRows(1000); // automatic scrolling
        QCOMPARE(f.window.cursorRow(), 99);
        // Twelve rows ending on view row 99 start at 99 - 11 = 88. With the top row at 900 that is
        // scroll position 900 + 88 = 988.
        QCOMPARE(f.window.firstShownRow(), 88);
        QCOMPARE(f.window.scrollPosition(), qint64(988));
        // The last argument is the page step, one less than the 12 rows on screen. Page Down below
        // moves the top row by this 11.
        QVERIFY(CaptureKeys::HandleKey(f.window, Qt::Key_Home, Qt::ControlModifier, 11));
        QCOMPARE(f.window.scrollPosition(), qint64(0));
        QVERIFY(cursorOnScreen());
        for (int i = 0; i < 30; ++i)
            f.window.setCursor(f.window.cursorRow() + 1, 2); // the grid's own Down
        // The cursor is now on view row 30 and the shown rows have moved just far enough to keep
        // it on the last line, so they begin at 19.
        QCOMPARE(f.window.firstShownRow(), 30 - 11);
        QVERIFY(cursorOnScreen());
        // Page Down keeps the cursor where it is on screen while the window moves.
        QVERIFY(CaptureKeys::HandleKey(f.window, Qt::Key_PageDown, {}, 11));
        // The top row moves from 0 to 11 while the view rows stay as they were, so the cursor now
        // stands on stored row 11 + 30 = 41.
        QCOMPARE(f.window.TopRow(), qint64(11));
        QCOMPARE(f.window.firstShownRow(), 19);
        QCOMPARE(f.window.cursorRow(), 30);
        QVERIFY(CaptureKeys::HandleKey(f.window, Qt::Key_End, Qt::ControlModifier, 11));
        QCOMPARE(f.window.scrollPosition(), qint64(988));
        QVERIFY(cursorOnScreen());

        // The scroll bar moves the rows on screen away from the cursor and leaves it there.
        f.window.ShowFrom(400);
        QCOMPARE(f.window.scrollPosition(), qint64(400));
        QCOMPARE(f.window.cursorRow(), 99);
        QVERIFY(!cursorOnScreen());
        // The wheel moves the cursor a row, and the rows on screen follow it.
        CaptureKeys::MyKeyDown(f.window);
        f.window.setCursor(f.window.cursorRow() + 1, 2);
        QVERIFY(cursorOnScreen());
        // So does the next block.
        f.window.ShowFrom(0);
        f.pipeline.AppendBlock("new", 'R');
        // The new block makes 1001 rows, and the last 12 of them begin at 989.
        QCOMPARE(f.window.scrollPosition(), qint64(1001 - 12));
        QVERIFY(cursorOnScreen());
    }

    void fewerRowsOnScreenKeepTheCursorInView()
    {
        Fixture f;
        f.fillRows(150);
        QCOMPARE(f.window.cursorRow(), 99);
        QCOMPARE(f.window.firstShownRow(), 0); // the whole window fits until told otherwise
        f.window.setVisibleRows(12);
        // The cursor row becomes the last one shown: 99 - 12 + 1 = 88.
        QCOMPARE(f.window.firstShownRow(), 88);
        QCOMPARE(f.window.scrollMaximum(), qint64(150 - 12));
        f.window.setVisibleRows(30);
        // More room is filled with rows from above, since the window ends at row 99: 99 - 30 + 1 =
        // 70.
        QCOMPARE(f.window.firstShownRow(), 70);
        // A cursor off screen stays off screen.
        f.window.ShowFrom(f.window.TopRow());
        f.window.setVisibleRows(12);
        QCOMPARE(f.window.firstShownRow(), 0);
        // A clear starts at the top again.
        f.pipeline.clearCapture();
        f.fillRows(20);
        // The 12 visible rows set earlier outlive the clear. The cursor is on the last of 20 rows,
        // so the first one shown is 8.
        QCOMPARE(f.window.firstShownRow(), 20 - 12);
        QCOMPARE(f.window.scrollMaximum(), qint64(8));
    }

    void scrollingReadsOnlyEnteringRows_data()
    {
        QTest::addColumn<qint64>("move");
        QTest::addColumn<qint64>("reads");
        QTest::newRow("1") << qint64(1) << qint64(1);
        QTest::newRow("50") << qint64(50) << qint64(50);
        QTest::newRow("-50") << qint64(-50) << qint64(50);
    }
    void scrollingReadsOnlyEnteringRows()
    {
        QFETCH(qint64, move);
        QFETCH(qint64, reads);
        Fixture f;
        f.fillRows(400);
        f.window.ScrollTo(200, false, true);
        // Reset after the set-up, so that only the reads of the scroll under test are counted.
        f.store.resetRecordsRead();
        // A move of 50 in either direction keeps 50 of the 100 loaded rows, and only the other 50
        // may be read from the file.
        f.window.ScrollTo(200 + move, false);
        QCOMPARE(f.store.recordsRead(), reads);
    }

    void cursorFollowsMoveCursorFlag()
    {
        Fixture f;
        f.fillRows(1000);
        f.window.ScrollTo(0, true);
        QCOMPARE(f.window.cursorRow(), 0);
        f.window.setCursor(40, 2);
        f.window.ScrollTo(10, false);
        // The cursor is a row of the window, not of the store: it stays at 40 while the stored row
        // under it changes from 40 to 50.
        QCOMPARE(f.window.cursorRow(), 40);
        // The target lies past the last row, so the top stops at 900 and the cursor ends on view
        // row 99, which is stored row 999.
        f.window.ScrollTo(1000, true);
        QCOMPARE(f.window.TopRow(), qint64(900));
        QCOMPARE(f.window.cursorRow(), 99);
    }

    void cursorRuleRestsOnLastByte()
    {
        Fixture f;
        f.pipeline.AppendBlock(bytesOf(7), 'R');
        f.window.setCursor(0, 41);
        // Byte cells start at column 2, so seven bytes end at column 8, and the cursor is drawn
        // back there from the empty column 41.
        QCOMPARE(f.window.cursorColumn(), 8);
        f.window.setCursorOnBytesOnly(false);
        f.window.setCursor(0, 41);
        QCOMPARE(f.window.cursorColumn(), 41);
    }

    void fullWindowFollowsNewBlocks()
    {
        Fixture f;
        f.fillRows(300);
        f.window.ScrollTo(10, false);
        f.pipeline.AppendBlock(bytesOf(85), 'R'); // three rows
        QCOMPARE(f.store.rowCount(), qint64(303));
        // A new block takes a window that was scrolled away back to the end: 303 - 100 = 203.
        QCOMPARE(f.window.TopRow(), qint64(203));
        QCOMPARE(f.window.scrollMaximum(), qint64(203));
        QCOMPARE(f.window.scrollLargeStep(), qint64(20));
        QCOMPARE(f.window.cursorRow(), 99);
        QCOMPARE(f.window.cursorColumn(), 2 + 4); // 85 = 80 + 5 bytes
        f.verifyWindowMatchesStore();
    }

    void hugeBlockNeverGrowsTheViews_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("size");
        QTest::newRow("empty, 150 rows") << 0 << 150 * 40;
        QTest::newRow("30 rows, 80 rows") << 30 << 80 * 40 + 3;
        QTest::newRow("99 rows, 1 row") << 99 << 40;
        QTest::newRow("100 rows, 1 MiB") << 100 << (1 << 20);
    }
    void hugeBlockNeverGrowsTheViews()
    {
        QFETCH(int, before);
        QFETCH(int, size);
        Fixture f;
        f.fillRows(before);
        int maxRows = 0;
        // Samples the size at each signal, so that a window growing past 100 for a moment and then
        // trimmed is caught as well. The final size alone would not show it.
        connect(&f.window, &CaptureWindow::rowsChanged, &f.window,
                [&] { maxRows = std::max(maxRows, f.window.viewRowCount()); });
        const QByteArray block = bytesOf(size, 3);
        f.pipeline.AppendBlock(block, 'R');
        QVERIFY(maxRows <= 100);
        // Rounds up to whole rows: 3203 bytes give 3242 / 40 = 81 rows, which with the 30 before
        // them make 111 and a top row of 11.
        QCOMPARE(f.store.rowCount(), qint64(before + (size + 39) / 40));
        QCOMPARE(f.window.TopRow(), std::max<qint64>(0, f.store.rowCount() - 100));
        f.verifyWindowMatchesStore();
    }

    void loadRowsStopsAtUnreadableRow()
    {
        Fixture f;
        f.fillRows(10);
        CaptureRecord bad;
        // Text without commas does not split into the 42 fields of a row, so the window cannot
        // fill a view row from it.
        bad.setRowText("garbage without commas");
        f.store.write(6, bad);
        QVERIFY(!f.window.refill());
        // Loading stops at the bad row 6 and keeps rows 0 to 5. The readable rows 7 to 9 behind it
        // are not shown either.
        QCOMPARE(f.window.viewRowCount(), 6);
        QCOMPARE(f.window.row(5).hex[2], QStringLiteral("05"));
    }

    void colouringTravelsWithRows()
    {
        Fixture f;
        f.fillRows(300);
        // The row buffer is shared by reading and writing. Reading first puts the row's text
        // there, so that writing back changes the colouring alone.
        f.store.ReadStoredRow(150);
        f.store.rowBuffer().colouring.flags[5] = 1;
        f.store.rowBuffer().colouring.font[5] = 12;
        f.store.WriteStoredRow(150);
        f.window.ScrollTo(100, false, true);
        // Stored row 150 is view row 150 - 100 = 50. Each later scroll moves its colouring along:
        // top 120 gives 30, and top 90 gives 60.
        QCOMPARE(f.window.colouring(50).flags[5], uchar(1));
        QCOMPARE(f.window.colouring(50).font[5], uchar(12));
        f.window.ScrollTo(120, false); // shift in memory by 20
        QCOMPARE(f.window.colouring(30).flags[5], uchar(1));
        f.window.ScrollTo(90, false);
        QCOMPARE(f.window.colouring(60).flags[5], uchar(1));
        QCOMPARE(f.window.colouring(59).flags[5], uchar(0));
        QCOMPARE(f.window.colouring(100).flags[5], uchar(0)); // beyond the window
    }

    void cellStyleOfHeadsAndMatrixColumns_data()
    {
        QTest::addColumn<char>("direction");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("matrix");
        QTest::addColumn<ColourValue>("font");
        QTest::addColumn<ColourValue>("brush");
        // Colour values hold red in the lowest byte, so 0x0000FF is red and not blue.
        const ColourValue red = 0x0000FF;
        const ColourValue gray = 0x808080;
        QTest::newRow("sent head") << 'S' << 0 << false << red << clWindow;
        QTest::newRow("received head") << 'R' << 0 << false << clWindowText << clWindow;
        QTest::newRow("sent byte") << 'S' << 2 << true << clWindowText << clWindow;
        // Matrix mode turns only the background of the head and count columns gray. The font
        // colour still follows the direction, and byte cells keep the plain window colours.
        QTest::newRow("matrix head") << 'S' << 0 << true << red << gray;
        QTest::newRow("matrix count") << 'R' << 1 << true << clWindowText << gray;
    }
    void cellStyleOfHeadsAndMatrixColumns()
    {
        QFETCH(char, direction);
        QFETCH(int, column);
        QFETCH(bool, matrix);
        QFETCH(ColourValue, font);
        QFETCH(ColourValue, brush);
        Fixture f;
        f.pipeline.AppendBlock("ab", direction);
        CellColours colours;
        PaintState state;
        state.matrixMode = matrix;
        CellColourDecision(f.window, state, 0, column, colours);
        QCOMPARE(colours.font, font);
        QCOMPARE(colours.brush, brush);
    }

    void failedAppendLeavesTheWindowOnStoredRows_data()
    {
        QTest::addColumn<int>("rowsBefore");
        QTest::addColumn<int>("blockBytes");
        QTest::addColumn<int>("rowsFitting");
        // 120 bytes are three rows. The file has room for 11, so after the 10 old rows just the
        // first of the three is stored.
        QTest::newRow("few rows, second row fails") << 10 << 120 << 11;
        QTest::newRow("full window, second row fails") << 150 << 120 << 151;
        // 8000 bytes are 200 rows, of which 50 fit. The write fails long before the last 100 rows,
        // the ones the window would have shown.
        QTest::newRow("long block, hidden rows fail") << 150 << 8000 << 200;
        QTest::newRow("first row of first block fails") << 0 << 80 << 0;
    }
    void failedAppendLeavesTheWindowOnStoredRows()
    {
        QFETCH(int, rowsBefore);
        QFETCH(int, blockBytes);
        QFETCH(int, rowsFitting);
        Fixture f;
        f.fillRows(rowsBefore);
        // The spies start after the filling, so they count only the signals of the failing block.
        QSignalSpy appended(&f.pipeline, &CapturePipeline::blockAppended);
        QSignalSpy stopped(&f.pipeline, &CapturePipeline::storingStopped);
        {
            // The limit falls exactly on a record boundary. It ends with this block, which lets
            // the append at the end of the test succeed.
            FileSizeLimit full(rlim_t(rowsFitting) * kRecordSize);
            f.pipeline.AppendBlock(bytesOf(blockBytes), 'R');
        }
        // Storing stops with the capture paused; the file ends on its last whole row.
        QCOMPARE(stopped.size(), 1);
        QVERIFY(stopped[0][0].toString().startsWith(
            "Do souboru nelze zapisovat: " + f.store.path() + " ("));
        QVERIFY(f.pipeline.Paused());
        QCOMPARE(QFileInfo(f.store.path()).size(), qint64(rowsFitting) * kRecordSize);
        QCOMPARE(f.store.rowCount(), qint64(rowsFitting));
        // The block is still announced if at least one of its rows was stored, and not at all if
        // none was.
        QCOMPARE(appended.size(), rowsFitting > rowsBefore ? 1 : 0);
        // The top row follows from the rows really stored, not from those planned: 200 stored rows
        // give 100.
        QCOMPARE(f.window.TopRow(), std::max<qint64>(0, rowsFitting - 100));
        if (rowsFitting == 0) { // back to the single initial row
            QCOMPARE(f.window.viewRowCount(), 1);
            QVERIFY(f.window.row(0).cellEmpty(0));
        } else {
            f.verifyWindowMatchesStore();
        }
        if (rowsFitting >= 100)
            QCOMPARE(f.window.scrollMaximum(), qint64(rowsFitting - 100));
        // Ending the pause also clears the message, and the next row goes directly behind the last
        // whole one.
        f.pipeline.setPaused(false);
        QVERIFY(f.pipeline.storingStoppedMessage().isEmpty());
        f.pipeline.AppendBlock("next", 'R');
        QCOMPARE(f.store.rowCount(), qint64(rowsFitting + 1));
        f.verifyWindowMatchesStore();
    }

    // Rows written ahead are no rows until committed; committed, they obey the bound and the
    // recording as appended rows do: both files keep the same whole rows.
    void stagedRowsBecomeRowsOnlyAsTheRecordingTakesThem_data()
    {
        QTest::addColumn<int>("fileLimitRows");   // 0: none
        QTest::addColumn<int>("boundRows");       // while staging; 0: none
        QTest::addColumn<int>("commitBoundRows"); // when committing; 0: none
        QTest::addColumn<int>("sinkRoom");        // -1: all
        QTest::addColumn<bool>("staged");
        QTest::addColumn<int>("rowsAfter");
        QTest::newRow("all taken") << 0 << 0 << 0 << -1 << true << 10;
        QTest::newRow("past the bound: not written ahead") << 0 << 6 << 6 << -1 << false << 0;
        QTest::newRow("disk full while writing ahead") << 5 << 0 << 0 << -1 << false << 0;
        QTest::newRow("the recording takes a part") << 0 << 0 << 0 << 4 << true << 4;
        QTest::newRow("bound lowered before the commit") << 0 << 0 << 6 << -1 << true << 6;
        // The smaller limit wins: the bound lets 6 of the 10 rows through, and the recording takes
        // 3 of those.
        QTest::newRow("bound and recording both short") << 0 << 0 << 6 << 3 << true << 3;
    }
    void stagedRowsBecomeRowsOnlyAsTheRecordingTakesThem()
    {
        QFETCH(int, fileLimitRows);
        QFETCH(int, boundRows);
        QFETCH(int, commitBoundRows);
        QFETCH(int, sinkRoom);
        QFETCH(bool, staged);
        QFETCH(int, rowsAfter);
        TempAppDir dir;
        CaptureStore store(dir.file("$DATA$.TMP"));
        LimitedSink sink(sinkRoom);
        store.setRecordingSink(&sink);
        const std::vector<CaptureRecord> records = recordsOf(10);
        const quint64 generation = store.generation();
        store.setMaxBytes(boundRows * kRecordSize);
        {
            // The optional sets a file limit only for the case that needs one, and the closing
            // brace lifts it before the commit.
            std::optional<FileSizeLimit> full;
            if (fileLimitRows > 0)
                full.emplace(rlim_t(fileLimitRows) * kRecordSize);
            // Staging is all or nothing. With room for five records of ten it returns false, and
            // the file is empty again afterwards.
            QCOMPARE(store.stage(0, records.data(), 10), staged);
        }
        // Written ahead or not, nothing is a row yet and the recording has nothing.
        QCOMPARE(store.rowCount(), qint64(0));
        QCOMPARE(store.generation(), generation);
        QVERIFY(sink.rows.isEmpty());
        QCOMPARE(QFileInfo(store.path()).size(), staged ? 10 * kRecordSize : 0);
        if (!staged)
            return;
        store.setMaxBytes(commitBoundRows * kRecordSize);
        bool failed = false;
        try {
            // A commit that falls short throws, but the rows it reports as taken remain. This
            // holds whether the bound or the recording was the limit.
            store.commitStaged(10);
        } catch (const StoreWriteError& e) {
            failed = true;
            QCOMPARE(e.rowsTaken(), qint64(rowsAfter));
        }
        QCOMPARE(failed, rowsAfter < 10);
        QCOMPARE(store.rowCount(), qint64(rowsAfter));
        // Staged records that were not committed are cut off the file: if 4 of 10 are taken, it
        // shrinks from 2700 to 1080 bytes.
        QCOMPARE(QFileInfo(store.path()).size(), rowsAfter * kRecordSize);
        QCOMPARE(sink.rows.size(), rowsAfter);
        for (int i = 0; i < rowsAfter; ++i) {
            QCOMPARE(store.read(i).rowText(), records[size_t(i)].rowText());
            QCOMPARE(sink.rows[i].rowText(), records[size_t(i)].rowText());
        }
    }

    void storeFailureRaisesIoError()
    {
        Fixture f;
        f.fillRows(3);
        // Three rows have the indexes 0 to 2, so 3 is the first one past the end.
        QVERIFY_THROWS_EXCEPTION(IoError, (void)f.store.read(3));
        QVERIFY_THROWS_EXCEPTION(IoError, f.store.write(-1, CaptureRecord{}));
        QVERIFY_THROWS_EXCEPTION(IoError, CaptureStore(f.dir.file("missing/dir/$DATA$.TMP")));
        // The refused calls must leave the row count as it was.
        QCOMPARE(f.store.rowCount(), qint64(3));
    }
};

// This main creates a QCoreApplication, so the tests must not need widgets or a display.
QTEST_GUILESS_MAIN(TestCaptureStore)
#include "tst_capturestore.moc"
