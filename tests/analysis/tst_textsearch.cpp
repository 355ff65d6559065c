/*
 * Checks the hex and character searches over rows of captured bytes, the step that moves a search
 * past a hit, and how rows are read in chunks. A search test fills a fixture's store from hex
 * text, searches from a given cell and compares the hit or its absence. With rows filled without
 * gaps, byte i lies in row i / 40 at column 2 + i % 40, so byte 39 is column 41 of row 0 and byte
 * 40 is column 2 of row 1. The expected positions in the tables follow from this.
 */
#include "analysis/core/StoreChunks.h"
#include "analysis/core/TextSearch.h"

#include "CaptureFixture.h"

// Qt
#include <QtTest>

namespace {

// Gives a hit and its absence one textual form, so that a single string column in a data table can
// state either. The end column is not part of the text; it follows from the start and the
// pattern's length.
QString hitText(const std::optional<SearchHit>& hit)
{
    return hit ? QStringLiteral("%1,%2,%3")
                     .arg(hit->startRow)
                     .arg(hit->startColumn)
                     .arg(hit->endRow)
               : QStringLiteral("none");
}

// Windows-1250 text as hex text.
QString hexOf(const QString& text)
{
    return Conv::BytesToHexText(Conv::TextToBytes(text));
}

} // namespace

// Qt Test runs each private slot as a test, once per table row where a slot of the same name with
// _data exists. The searching tests build their own fixtures, so no rows carry over between cases.
class TestTextSearch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void findsHexPattern_data()
    {
        QTest::addColumn<QStringList>("blocks");
        QTest::addColumn<QString>("pattern");
        // Qt Test checks the type of each streamed value against its column, so the rows below
        // must pass 0LL here; a plain 0 is an int and would not fit.
        QTest::addColumn<qint64>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("expected"); // "start row,start column,end row", none, bad

        const QStringList aaaa{"41414141"};
        // The start cell itself counts. Four bytes 41 fill columns 2 to 5, so the two-byte pattern
        // fits at 2, 3 and 4, while from column 5 only one byte is left.
        QTest::newRow("overlap 1") << aaaa << "4141" << 0LL << 2 << "0,2,0";
        QTest::newRow("overlap 2") << aaaa << "4141" << 0LL << 3 << "0,3,0";
        QTest::newRow("overlap 3") << aaaa << "4141" << 0LL << 4 << "0,4,0";
        QTest::newRow("after the last overlap") << aaaa << "4141" << 0LL << 5 << "none";
        QTest::newRow("partial match restarts one column on")
            << QStringList{"414142"} << "4142" << 0LL << 2 << "0,3,0";
        QTest::newRow("wildcard 00") << QStringList{"EE410043"} << "41??43" << 0LL << 2 << "0,3,0";
        QTest::newRow("wildcard FF") << QStringList{"41FF43"} << "41??43" << 0LL << 2 << "0,2,0";
        QTest::newRow("wildcard over empty cells")
            << QStringList{"EE41", "43"} << "41??" << 0LL << 2 << "0,3,0";
        // The cells after 41 in row 0 are empty and still count as positions. The search must not
        // join 41 and 43 as if they were neighbours.
        QTest::newRow("literal never matches an empty cell")
            << QStringList{"41", "43"} << "4143" << 0LL << 2 << "none";
        // The counterpart of the case above: 39 wildcards cover the empty columns 3 to 41 of row
        // 0, so 43 is met at column 2 of row 1.
        QTest::newRow("empty cells up to the next row")
            << QStringList{"41", "43"} << "41" + QString("??").repeated(39) + "43" << 0LL << 2
            << "0,2,1";
        QTest::newRow("hit across a row end")
            << QStringList{filler(39) + "4142"} << "4142" << 0LL << 2 << "0,41,1";
        QTest::newRow("hit across blocks and directions")
            << QStringList{filler(39) + "41", "S:42"} << "4142" << 0LL << 2 << "0,41,1";
        QTest::newRow("leading wildcard across a row end")
            << QStringList{filler(39) + "41", "42"} << "????42" << 0LL << 2 << "0,40,1";
        QTest::newRow("start after the cursor")
            << QStringList{"41EE41"} << "41" << 0LL << 3 << "0,4,0";
        QTest::newRow("start on a later row")
            << QStringList{"41", "EE", "41"} << "41" << 1LL << 2 << "2,2,2";
        QTest::newRow("not found") << QStringList{"414243"} << "4244" << 0LL << 2 << "none";
        QTest::newRow("lower-case pattern digits")
            << QStringList{"4A"} << "4a" << 0LL << 2 << "0,2,0";
        // The pattern is 41 cells long and the store has one row of 40, so it cannot fit from any
        // start.
        QTest::newRow("pattern beyond the last row")
            << QStringList{"41"} << "41??" + filler(39) << 0LL << 2 << "none";
        QTest::newRow("empty store") << QStringList{} << "41" << 0LL << 2 << "none";
        QTest::newRow("odd length") << QStringList{"41"} << "414" << 0LL << 2 << "bad";
        QTest::newRow("non-hex") << QStringList{"41"} << "4G" << 0LL << 2 << "bad";
        QTest::newRow("separator") << QStringList{"41"} << "41 42" << 0LL << 2 << "bad";
        // The length is even, but the two question marks straddle a byte boundary: the pairs are
        // "4?" and "?1", and neither is a hex byte or a whole wildcard.
        QTest::newRow("wildcard not on a byte") << QStringList{"41"} << "4??1" << 0LL << 2 << "bad";
        QTest::newRow("only wildcards: the start itself")
            << QStringList{"41"} << "????" << 0LL << 2 << "0,2,0";
        QTest::newRow("lone wildcard on an empty cell")
            << QStringList{"41", "42"} << "??" << 1LL << 3 << "1,3,1";
        QTest::newRow("wildcards across a row end")
            << QStringList{"41"} << "????" << 0LL << 41 << "none"; // one cell left
        // After 41 41 the third byte 42 breaks the match. The search must then pick up 41 41 41 42
        // from byte 3, which is column 5.
        QTest::newRow("failure link after a partial match")
            << QStringList{"41414241414142"} << "41414142" << 0LL << 2 << "0,5,0";
        QTest::newRow("repetitive bytes, wildcard between")
            << QStringList{"41414142"} << "41??42" << 0LL << 2 << "0,3,0";
        QTest::newRow("repetitive bytes, two wildcards")
            << QStringList{"4141414142"} << "41??41??42" << 0LL << 2 << "0,2,0";
        // The wildcards match empty cells but not cells past the last row: 41 sits in column 41 of
        // the only row, with nothing behind it.
        QTest::newRow("trailing wildcards need their cells")
            << QStringList{filler(39) + "41"} << "41????" << 0LL << 2 << "none";
        QTest::newRow("trailing wildcards into the next row")
            << QStringList{filler(39) + "41", "42"} << "41????" << 0LL << 2 << "0,41,1";
        // More than 64 pattern bytes: the bit-parallel state spans words.
        QTest::newRow("long wildcard pattern")
            << QStringList{filler(101, "41") + "42"} << "41" + QString("??").repeated(100) + "42"
            << 0LL << 2 << "0,2,2";
        // The pattern wants 42 exactly 101 cells after its 41, but here 42 is byte 100. From byte
        // 0 the last pattern cell falls on an empty cell, which a literal does not match.
        QTest::newRow("long wildcard pattern, one byte off")
            << QStringList{filler(100, "41") + "42"} << "41" + QString("??").repeated(100) + "42"
            << 0LL << 2 << "none";
        // The 200-byte pattern can only end on the 42 at byte 300, so it starts at byte 101. 101 =
        // 2 * 40 + 21 gives row 2, column 23, and 300 = 7 * 40 + 20 gives end row 7.
        QTest::newRow("long literal pattern on repetitive bytes")
            << QStringList{filler(300, "41") + "42"} << filler(199, "41") + "42" << 0LL << 2
            << "2,23,7";
        QTest::newRow("empty pattern") << QStringList{"41"} << "" << 0LL << 2 << "bad";
    }
    void findsHexPattern()
    {
        QFETCH(QStringList, blocks);
        QFETCH(QString, pattern);
        QFETCH(qint64, row);
        QFETCH(int, column);
        QFETCH(QString, expected);
        CaptureFixture f;
        f.blocks(blocks);
        // The column goes before the row here, the reverse of the table and of NextSearchStart.
        // Swapping them would still compile.
        const HexFind found = Analysis::FindHexPattern(f.store, column, row, pattern);
        // The hit is formatted only for Found, so whatever it holds after a failed search does not
        // affect the comparison.
        QCOMPARE(found.result == FindResult::BadHex  ? QStringLiteral("bad")
                 : found.result == FindResult::Found ? hitText(found.hit)
                                                     : hitText(std::nullopt),
                 expected);
    }

    void findsCharPattern_data()
    {
        QTest::addColumn<QString>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<QString>("expected");

        QTest::newRow("abc in ABC") << hexOf("xABC") << "abc" << false << "0,3,0";
        QTest::newRow("abc in aBc") << hexOf("xaBc") << "abc" << false << "0,3,0";
        QTest::newRow("abc case sensitive") << hexOf("ABCabc") << "abc" << true << "0,5,0";
        QTest::newRow("ABC case sensitive, absent") << hexOf("abcaBc") << "ABC" << true << "none";
        QTest::newRow("č finds Č") << hexOf("xČ") << "č" << false << "0,3,0";
        QTest::newRow("Č finds č") << hexOf("xč") << "Č" << false << "0,3,0";
        QTest::newRow("č case sensitive skips Č") << hexOf("Čč") << "č" << true << "0,3,0";
        // Even without case sensitivity ä and Ä stay different, unlike č and Č. Here the hit is
        // the capital itself at column 2; the next case has only the other form and finds nothing.
        QTest::newRow("ä is not folded") << hexOf("Ää") << "Ä" << false << "0,2,0";
        QTest::newRow("ä is not folded, absent") << hexOf("xÄ") << "ä" << false << "none";
        QTest::newRow("příliš") << hexOf("--PŘÍLIŠ") << "příliš" << false << "0,4,0";
        QTest::newRow("partial restart") << hexOf("aab") << "ab" << true << "0,3,0";
        QTest::newRow("across a row end") << filler(39) + hexOf("ab") << "AB" << false << "0,41,1";
        // The zero byte is an ordinary character to look for. It is built from a QChar because a
        // plain string literal would end at it.
        QTest::newRow("NUL byte") << "4100" + hexOf("B") << QString(QChar(0)) + "B" << true
                                  << "0,3,0";
        // The second character has no Windows-1250 byte, so the whole text cannot occur, although
        // its first letter is in the store.
        QTest::newRow("character outside the code page")
            << hexOf("ab") << "a\u4e2d" << true << "none";
        // An empty text finds nothing, whereas an empty hex pattern is reported as bad.
        QTest::newRow("empty text") << hexOf("ab") << "" << true << "none";
    }
    void findsCharPattern()
    {
        QFETCH(QString, bytes);
        QFETCH(QString, text);
        QFETCH(bool, caseSensitive);
        QFETCH(QString, expected);
        CaptureFixture f;
        f.block(bytes);
        QCOMPARE(hitText(Analysis::FindCharPattern(f.store, 2, 0, text, caseSensitive)), expected);
    }

    void nextStartFollowsTheCursor_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<qint64>("nextRow");
        QTest::addColumn<int>("nextColumn");
        QTest::newRow("inside a row") << 5 << 7LL << 6;
        QTest::newRow("column 41") << 41 << 8LL << 2;
    }
    void nextStartFollowsTheCursor()
    {
        QFETCH(int, column);
        QFETCH(qint64, nextRow);
        QFETCH(int, nextColumn);
        // The parentheses keep the comma inside the braces from splitting the macro's arguments.
        QCOMPARE(Analysis::NextSearchStart(7, column), (SearchStart{nextRow, nextColumn}));
    }

    // F3 walks every hit and then reports none, also across the chunks the rows are read in.
    void successiveSearchesVisitEveryHitInStoredOrder()
    {
        CaptureFixture f;
        const qint64 rows = StoreChunks::kChunkRows + 10;
        QList<qint64> expected;
        for (qint64 r = 0; r < rows; ++r) {
            const bool hit = r == 1 || r == StoreChunks::kChunkRows - 1 || r == rows - 1;
            // Each row ends in DE at column 40, so every row begins a match and only column 41
            // decides it. The hits lie near the start, on the last row of the first chunk and on
            // the last row of all.
            f.block(filler(38) + (hit ? QStringLiteral("DEAD") : QStringLiteral("DEEE")));
            if (hit)
                expected << r;
        }
        QList<qint64> found;
        SearchStart start;
        int progress = 0;
        for (;;) {
            const HexFind result = Analysis::FindHexPattern(f.store, start.column, start.row,
                                                            "DEAD", [&] { ++progress; });
            if (result.result != FindResult::Found)
                break;
            QCOMPARE(result.hit.startColumn, 40);
            found << result.hit.startRow;
            // A search includes its start cell, so without this step the loop would find the same
            // hit for ever.
            start = Analysis::NextSearchStart(result.hit.startRow, result.hit.startColumn);
        }
        QCOMPARE(found, expected);
        QVERIFY(progress >= 2);

        // A match that continues from the last row of a chunk into the next chunk.
        CaptureFixture g;
        // CD is the last cell of one chunk and AB the first cell of the next, so the search has to
        // carry its partial match over the chunk change.
        for (qint64 r = 0; r < rows; ++r)
            g.block(r == StoreChunks::kChunkRows - 1 ? filler(39) + QStringLiteral("CD")
                    : r == StoreChunks::kChunkRows   ? QStringLiteral("AB") + filler(39)
                                                     : filler(40));
        QCOMPARE(hitText(Analysis::FindHexPattern(g.store, 2, 0, "CDAB").hit),
                 QStringLiteral("%1,41,%2")
                     .arg(StoreChunks::kChunkRows - 1)
                     .arg(StoreChunks::kChunkRows));
    }

    // The program ends while a search runs (the store is closed from the progress callback):
    // the search stops at the next chunk instead of reading rows that are gone.
    void endsWhenTheStoreCloses()
    {
        CaptureFixture f;
        for (int r = 0; r < 3 * StoreChunks::kChunkRows; ++r)
            f.block(filler(40));
        int chunks = 0;
        const HexFind found = Analysis::FindHexPattern(f.store, 2, 0, "41", [&] {
            // Closing on the first call leaves two chunks unread. The count staying at 1 shows
            // that the callback was not called again, and the early end is reported as NotFound.
            if (++chunks == 1)
                f.store.closeAndRemove();
        });
        QCOMPARE(found.result, FindResult::NotFound);
        QCOMPARE(chunks, 1);
    }

    void readsRowsInChunks()
    {
        CaptureFixture f;
        // Forty bytes fill one row, so the blocks make exactly three chunks of rows. The default
        // filler must not contain 41, or the search would end early.
        for (int r = 0; r < 3 * StoreChunks::kChunkRows; ++r)
            f.block(filler(40));
        f.store.resetRecordsRead();
        int chunks = 0;
        QCOMPARE(Analysis::FindHexPattern(f.store, 2, 0, "41", [&] { ++chunks; }).result,
                 FindResult::NotFound);
        // Equality also rules out reading a row twice, for instance to overlap neighbouring
        // chunks.
        QCOMPARE(f.store.recordsRead(), 3 * StoreChunks::kChunkRows);
        QCOMPARE(chunks, 3);
    }
};

QTEST_GUILESS_MAIN(TestTextSearch)
#include "tst_textsearch.moc"
