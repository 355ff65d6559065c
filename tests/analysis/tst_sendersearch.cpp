/*
 * Fills a capture store with short blocks, colours the frames in it and checks what ends up in the
 * stored rows. The colouring takes one pattern for the sender and one for the reply, and its
 * result is read back from the store as text, so only written changes count. Other tests watch the
 * number of records written, the chunk buffer that delays those writes and the time texts derived
 * from rows. Each test builds its own fixture, so no stored state passes between them.
 */
#include "analysis/core/SenderSearch.h"
#include "analysis/core/StoreChunks.h"

#include "CaptureFixture.h"

// Qt
#include <QtTest>

namespace {

// Sender frames get font 1 and brush 2, replies 3 and 4. Four different numbers make any mix-up
// visible in the expected texts.
constexpr FrameColours kColours{1, 2, 3, 4};

// Per stored row the coloured byte columns: "col:font/brush" items, rows joined by " | ".
QString colouring(const CaptureStore& store)
{
    QStringList rows;
    for (qint64 r = 0; r < store.rowCount(); ++r) {
        const CellColouring c = store.read(r).colouring;
        QStringList cells;
        for (int col = 0; col < kColourColumns; ++col) {
            // Font and brush count only where the flag is set, so values left in unflagged cells
            // do not show.
            if (c.flags[size_t(col)])
                cells << QStringLiteral("%1:%2/%3")
                             .arg(col)
                             .arg(c.font[size_t(col)])
                             .arg(c.brush[size_t(col)]);
        }
        rows << cells.join(u' ');
    }
    // A row without colour gives an empty item but keeps its separator, so the position in the
    // text still tells the row.
    return rows.join(QStringLiteral(" | "));
}

} // namespace

class TestSenderSearch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void coloursFramesOfBothDirections_data()
    {
        QTest::addColumn<QStringList>("blocks");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("expected");

        QTest::newRow("three frames")
            << QStringList{"680105", "S:680501", "680105"} << "680105"
            << "680501"
            << "2:1/2 3:1/2 4:1/2 | 2:3/4 3:3/4 4:3/4 | 2:1/2 3:1/2 4:1/2";
        // The start byte is in column 41, the last of its row, and the addresses are in columns 2
        // and 3 of the next. The match has to run on across the row and block boundary.
        QTest::newRow("header across a row end")
            << QStringList{filler(39) + "68", "0105"} << "680105"
            << "680501"
            << "41:1/2 | 2:1/2 3:1/2";
        // The two-byte pattern fits at bytes 0, 1 and 2, which together cover bytes 0 to 3, or
        // columns 2 to 5.
        QTest::newRow("wildcards are coloured, overlaps too") << QStringList{"68686801"} << "68??"
                                                              << "680501"
                                                              << "2:1/2 3:1/2 4:1/2 5:1/2";
        // The sender pattern covers bytes 0 to 2, the reply fits at 0 and at 2 and so covers all
        // four.
        QTest::newRow("reply colours win where they overlap") << QStringList{"68016801"} << "68??68"
                                                              << "6801"
                                                              << "2:3/4 3:3/4 4:3/4 5:3/4";
        // The reply covers columns 2 and 3, the sender header 3 and 4. The shared column 3 goes to
        // the reply although the sender header starts later.
        QTest::newRow("reply before an overlapping sender header still wins")
            << QStringList{"680168"} << "0168"
            << "6801"
            << "2:3/4 3:3/4 4:1/2";
        QTest::newRow("bad pattern colours nothing") << QStringList{"680105"} << ""
                                                     << "6G"
                                                     << "";
    }
    void coloursFramesOfBothDirections()
    {
        QFETCH(QStringList, blocks);
        QFETCH(QString, pattern);
        QFETCH(QString, reply);
        QFETCH(QString, expected);
        CaptureFixture f;
        f.blocks(blocks);
        // Colouring from before is removed.
        CaptureRecord first = f.store.read(0);
        // No expected text has column 20, so the flag must go in all cases, even when neither
        // pattern is usable.
        first.colouring.flags[20] = 1;
        f.store.write(0, first);
        (void)Analysis::ColourFrames(f.store, pattern, reply, kColours);
        QCOMPARE(colouring(f.store), expected);
    }

    // The program ends during a colouring walk (the store is closed from a progress call
    // between a row's colouring and its write): the rows are not written, and nothing throws.
    void writesNothingAfterTheStoreCloses()
    {
        CaptureFixture f;
        for (int r = 0; r < 3; ++r)
            f.block(QStringLiteral("680105"));
        StoreChunks rows(f.store);
        // The change is held in the chunk buffer and reaches the store only with a flush, so it is
        // still pending when the store closes.
        rows.changeRecord(1).colouring.flags[2] = 1;
        f.store.closeAndRemove();
        rows.flush();
        QCOMPARE(rows.count(), 0);
        QCOMPARE(f.store.recordsWritten(), 0);
    }

    void removesOldColouringOfEveryRow()
    {
        CaptureFixture f;
        // The three rows marked below fall in three different chunks: row 0, row kChunkRows + 2
        // and row 2 * kChunkRows + 4. The last chunk is only partly filled.
        const int rows = 2 * StoreChunks::kChunkRows + 5;
        for (int r = 0; r < rows; ++r)
            f.block(filler(40));
        f.block(QStringLiteral("680105"));
        for (const qint64 r : {qint64(0), qint64(rows / 2), qint64(rows - 1)}) {
            CaptureRecord record = f.store.read(r);
            record.colouring.flags[7] = 1;
            f.store.write(r, record);
        }
        const ColouredFrames result = Analysis::ColourFrames(f.store, "680105", "680501", kColours);
        QCOMPARE(result.senderFrames, 1);
        QCOMPARE(result.receiverFrames, 0);
        QCOMPARE(result.lastHit, (SearchHit{rows, 2, rows}));
        // The fillers take rows 0 to rows - 1, which gives that many empty items before the one
        // coloured row.
        QCOMPARE(colouring(f.store), QStringLiteral(" | ").repeated(rows) + "2:1/2 3:1/2 4:1/2");
    }

    void colouringAgainWritesOnlyChangedRows_data()
    {
        QTest::addColumn<QList<int>>("tainted");
        QTest::addColumn<qint64>("written");
        QTest::newRow("nothing changed") << QList<int>{} << qint64(0);
        QTest::newRow("one row") << QList<int>{7} << qint64(1);
        // Rows 1 to 4 are written as one span, the unchanged rows 2 and 3 included, hence four
        // records for two changes.
        QTest::newRow("first to last changed row of a chunk") << QList<int>{1, 4} << qint64(4);
        // A span does not reach across chunks, so each chunk writes its single changed row.
        QTest::newRow("rows of two chunks")
            << QList<int>{2, int(StoreChunks::kChunkRows) + 1} << qint64(2);
    }
    void colouringAgainWritesOnlyChangedRows()
    {
        QFETCH(QList<int>, tainted);
        QFETCH(qint64, written);
        CaptureFixture f;
        // Every third row carries a header, padded to the same 40 bytes as the others, so one
        // block is one row.
        for (qint64 r = 0; r < StoreChunks::kChunkRows + 10; ++r)
            f.block(r % 3 == 0 ? QStringLiteral("680105") + filler(37) : filler(40));
        (void)Analysis::ColourFrames(f.store, "680105", "680501", kColours);
        const QString expected = colouring(f.store);
        for (const int r : tainted) {
            CaptureRecord record = f.store.read(r);
            // Column 30 lies in the filler of both kinds of row. The second run has to clear it
            // and arrive at the colouring of the first.
            record.colouring.flags[30] = 1;
            f.store.write(r, record);
        }
        // Reset after the marks are set, so that the count covers the second colouring alone.
        f.store.resetRecordsWritten();
        (void)Analysis::ColourFrames(f.store, "680105", "680501", kColours);
        QCOMPARE(f.store.recordsWritten(), written);
        QCOMPARE(colouring(f.store), expected);
    }

    void timesOfFrames()
    {
        CaptureFixture f;
        f.time = QTime(10, 0, 1, 250);
        // 50 bytes take two rows, 40 and 10, so rows 0 and 1 belong to this block and the next
        // block starts at row 2.
        f.block(filler(50));
        f.time = QTime(10, 0, 2, 0);
        f.block(QStringLiteral("680105"));
        QCOMPARE(Analysis::FrameTimeText(f.store, 0), QStringLiteral("10:00:01.250"));
        // Row 1 continues the block and gives the time of the block's start.
        QCOMPARE(Analysis::FrameTimeText(f.store, 1), QStringLiteral("10:00:01.250"));
        QCOMPARE(Analysis::FrameTimeText(f.store, 2), QStringLiteral("10:00:02.000"));

        FrameTimes times;
        // Each call moves the current time to the previous one. The first call has nothing to
        // move, so no difference can be formed.
        times.advance(Analysis::FrameTimeText(f.store, 1));
        QCOMPARE(times.previous, QStringLiteral("Není"));
        QCOMPARE(times.current, QStringLiteral("10:00:01.250"));
        QCOMPARE(times.difference, QStringLiteral("Není"));
        times.advance(Analysis::FrameTimeText(f.store, 2));
        QCOMPARE(times.previous, QStringLiteral("10:00:01.250"));
        QCOMPARE(times.current, QStringLiteral("10:00:02.000"));
        // 2.000 less 1.250 seconds is 0.750.
        QCOMPARE(times.difference, QStringLiteral("00:00:00.750"));
        // A text that is no time gives no difference, even though a valid time came before it.
        times.advance(QStringLiteral("Není"));
        QCOMPARE(times.difference, QStringLiteral("Není"));
    }
};

QTEST_GUILESS_MAIN(TestSenderSearch)
#include "tst_sendersearch.moc"
