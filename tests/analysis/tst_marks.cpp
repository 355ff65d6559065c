/*
 * Checks the byte arithmetic behind the mark, the copied block and the cursor inspector on
 * captures stored in rows of up to 40 bytes. Data bytes stand in view columns 2 to 41, so byte n
 * of a row is column n + 2, and a block that ends early leaves a short row that distances and
 * copies must not count as full. The tests use either the fixture's prepared blocks or an empty
 * capture that they fill through the pipeline. Test data gives positions as column then row, while
 * most of the functions called take the row first, so the arguments are swapped at the calls.
 */
#include "analysis/core/CaptureMarks.h"
#include "analysis/core/CursorInspector.h"

#include "AnalysisFixture.h"

// Qt
#include <QtTest>

namespace {

// Positions are QPoint(column, stored row).
CopyBlock Block(QPoint begin, QPoint end)
{
    // CopyBlock lists the row before the column for both ends, the reverse of QPoint.
    return CopyBlock{true, begin.y(), begin.x(), true, end.y(), end.x()};
}

} // namespace

class TestMarks : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void markDistance_data()
    {
        QTest::addColumn<QPoint>("mark");
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<qint64>("distance");
        // From column 11 to the end of the row are 30 bytes, and column 4 of the next row is the
        // third byte there, which makes 33.
        QTest::newRow("next row of 40") << QPoint(11, 0) << QPoint(4, 1) << qint64(33);
        QTest::newRow("swapped") << QPoint(4, 1) << QPoint(11, 0) << qint64(-33);
        QTest::newRow("on the mark") << QPoint(11, 0) << QPoint(11, 0) << qint64(0);
        QTest::newRow("same row before") << QPoint(30, 2) << QPoint(5, 2) << qint64(-25);
        // Row 4 holds 4 bytes; row 3 has 36 bytes after column 5.
        QTest::newRow("across a short row and blocks")
            << QPoint(5, 3) << QPoint(3, 5) << qint64(2 + 4 + 36);
        QTest::newRow("across a short row backwards")
            << QPoint(3, 5) << QPoint(5, 3) << qint64(-(2 + 4 + 36));
        // Rows 0 to 2 are full, so the same column three rows on is 3 * 40 bytes away.
        QTest::newRow("whole rows between") << QPoint(2, 0) << QPoint(2, 3) << qint64(120);
    }
    void markDistance()
    {
        QFETCH(QPoint, mark);
        QFETCH(QPoint, cursor);
        QFETCH(qint64, distance);
        AnalysisFixture f;
        QCOMPARE(MarkDistance(f.window, ByteMark{mark.x(), mark.y()}, cursor.y(), cursor.x()),
                 distance);
    }

    void markDistanceOverManyRows()
    {
        AnalysisFixture f(false);
        // 30 blocks of 4000 bytes make 120000 bytes, so the distance from the first byte to the
        // last must be 119999.
        for (int i = 0; i < 30; ++i)
            f.pipeline.AppendBlock(QByteArray(4000, 'z'), 'R'); // 3000 full rows
        const qint64 last = f.store.rowCount() - 1;
        QCOMPARE(MarkDistance(f.window, ByteMark{2, 0}, last, 41), last * 40 + 39);
        QCOMPARE(MarkDistance(f.window, ByteMark{41, last}, 0, 2), -(last * 40 + 39));
    }

    // A RowByteCounter keeps its count between calls, so a cursor move should read the rows
    // between the old and the new place and not the whole stretch from the mark. The rows of the
    // mark and of the cursor are not part of the count.
    void cursorMovesCountOnlyTheRowsMovedOver_data()
    {
        QTest::addColumn<QPoint>("before");
        QTest::addColumn<QPoint>("after");
        QTest::addColumn<qint64>("rowsRead");
        // The mark is at column 10 of row 50.
        QTest::newRow("one row on") << QPoint(5, 150) << QPoint(5, 151) << qint64(1);
        QTest::newRow("one row back") << QPoint(5, 150) << QPoint(5, 149) << qint64(1);
        QTest::newRow("within the row") << QPoint(5, 150) << QPoint(30, 150) << qint64(0);
        // The count covered rows 51 to 59 and must now cover 51 to 199, so rows 60 to 199 are
        // read: 140.
        QTest::newRow("far on") << QPoint(5, 60) << QPoint(5, 200) << qint64(140);
        // The old count lies on the other side of the mark and is of no use, so rows 11 to 49 are
        // read afresh: 39.
        QTest::newRow("to the other side of the mark")
            << QPoint(5, 150) << QPoint(5, 10) << qint64(39);
        // Going back from row 150 would read 98 rows, but row 51 alone lies between the mark and
        // the cursor, so a fresh count reads 1.
        QTest::newRow("back next to the mark") << QPoint(5, 150) << QPoint(5, 52) << qint64(1);
    }
    void cursorMovesCountOnlyTheRowsMovedOver()
    {
        QFETCH(QPoint, before);
        QFETCH(QPoint, after);
        QFETCH(qint64, rowsRead);
        AnalysisFixture f(false);
        // Lengths run from 1 to 150 bytes, so full and short rows are mixed. With equal rows a
        // wrong choice of rows could still give the right distance.
        for (int i = 0; f.store.rowCount() < 250; ++i)
            f.pipeline.AppendBlock(QByteArray(1 + i * 37 % 150, char(i)), i % 2 ? 'R' : 'S');
        const ByteMark mark{10, 50};
        RowByteCounter counter;
        QCOMPARE(MarkDistance(f.window, mark, before.y(), before.x(), counter),
                 MarkDistance(f.window, mark, before.y(), before.x()));
        // Remembered here to leave the first, full count out of the comparison.
        const qint64 read = counter.rowsRead();
        QCOMPARE(MarkDistance(f.window, mark, after.y(), after.x(), counter),
                 MarkDistance(f.window, mark, after.y(), after.x()));
        // The distances above show that the result is right; this shows that it was reached with
        // the expected number of reads.
        QCOMPARE(counter.rowsRead() - read, rowsRead);
    }

    // A kept count must not outlive the capture it was made from.
    void markDistanceCountsAgainAfterTheCaptureChanges()
    {
        AnalysisFixture f(false);
        f.pipeline.AppendBlock(QByteArray(400, 'a'), 'R'); // rows 0-9, full
        RowByteCounter counter;
        QCOMPARE(MarkDistance(f.window, ByteMark{2, 0}, 9, 2, counter), 360);
        // The same number of rows, each with one byte.
        f.pipeline.clearCapture();
        for (int i = 0; i < 10; ++i)
            f.pipeline.AppendBlock("b", i % 2 ? 'R' : 'S');
        // The row count is the same as before the clearing, so it cannot be what tells the counter
        // that its rows are gone. An old count would give 360 again instead of 9.
        QCOMPARE(f.store.rowCount(), 10);
        QCOMPARE(MarkDistance(f.window, ByteMark{2, 0}, 9, 2, counter), 9);
        f.pipeline.AppendBlock(QByteArray(80, 'c'), 'R');
        // Ten rows of one byte and the full row 10 lie before column 2 of row 11. The capture has
        // grown since the last call, and the count must include the new rows.
        QCOMPARE(MarkDistance(f.window, ByteMark{2, 0}, 11, 2, counter), 10 + 40);
    }

    void setMarkTwiceRemovesIt()
    {
        ByteMark mark;
        Marks::SetOrRemoveMark(mark, 4, 7);
        QVERIFY(mark.isSet());
        // Another position moves the mark; the same position again removes it and sets the column
        // to -1. The function takes the row before the column, while ByteMark holds the column
        // first.
        Marks::SetOrRemoveMark(mark, 4, 9);
        QCOMPARE(mark.column, 9);
        Marks::SetOrRemoveMark(mark, 4, 9);
        QCOMPARE(mark.column, -1);
        QVERIFY(!mark.isSet());
    }

    void blockText_data()
    {
        QTest::addColumn<CopyBlock>("block");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("characters");
        QTest::newRow("one byte") << Block({4, 5}, {4, 5}) << "41"
                                  << "A";
        // The bytes of the first block count up from 00, so column 40 of row 0 is byte 38, 26 hex.
        // The selection takes two bytes from each row.
        QTest::newRow("across rows")
            << Block({40, 0}, {3, 1}) << "26272829" << QString::fromLatin1("\x26\x27\x28\x29");
        // Row 4 ends at column 5, so from column 4 it gives 51 and 52, and the copy goes on with
        // 00 and FF of row 5.
        QTest::newRow("short row copies only its bytes")
            << Block({4, 4}, {3, 5}) << "515200FF"
            << QStringLiteral("QR \u02D9"); // FF is the dot above in Windows-1250
        QTest::newRow("NUL becomes a blank") << Block({2, 5}, {2, 5}) << "00"
                                             << " ";
        // Without an end there is nothing to copy, and the result is empty in both forms.
        QTest::newRow("begin only") << CopyBlock{true, 0, 2, false, 0, 0} << ""
                                    << "";
    }
    void blockText()
    {
        QFETCH(CopyBlock, block);
        QFETCH(QString, hex);
        QFETCH(QString, characters);
        AnalysisFixture f;
        QCOMPARE(QString::fromUtf8(Marks::BlockText(f.store, block, false)), hex);
        QCOMPARE(QString::fromUtf8(Marks::BlockText(f.store, block, true)), characters);
    }

    void blockTextOfWholeBlocks()
    {
        AnalysisFixture f;
        // Column 41 is the last of a row, so the end covers row 5 whatever its length. toHex()
        // writes small letters, hence the change of case in the expected text.
        const QByteArray all = Marks::BlockText(f.store, Block({2, 0}, {41, 5}), false);
        QCOMPARE(all,
                 (AnalysisFixture::blockA() + AnalysisFixture::blockB() + AnalysisFixture::blockC())
                     .toHex()
                     .toUpper());
    }

    // One stored byte can become up to three bytes of UTF-8: 80 is the euro sign in Windows-1250,
    // so 4000 of them take 12000 bytes. The text is therefore compared as characters and not by
    // its size.
    void blockTextOfLongBlocksAsCharacters_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("character");
        QTest::newRow("ASCII") << 0x41 << "A";
        QTest::newRow("NUL as a blank") << 0x00 << " ";
        QTest::newRow("two UTF-8 bytes") << 0x8A << QStringLiteral("\u0160");
        QTest::newRow("three UTF-8 bytes") << 0x80 << QStringLiteral("\u20AC");
    }
    void blockTextOfLongBlocksAsCharacters()
    {
        QFETCH(int, byte);
        QFETCH(QString, character);
        AnalysisFixture f(false);
        f.pipeline.AppendBlock(QByteArray(4000, char(byte)), 'R');
        f.pipeline.AppendBlock(QByteArray(30, 'z'), 'S');
        // 4000 bytes fill rows 0 to 99, and row 100 holds the 30 characters of the second block.
        const QByteArray text = Marks::BlockText(f.store, Block({2, 0}, {41, 100}), true);
        QCOMPARE(QString::fromUtf8(text), character.repeated(4000) + QString(30, u'z'));
    }

    void doubleClickSequences_data()
    {
        QTest::addColumn<QList<QPoint>>("clicks");
        QTest::addColumn<CopyBlock>("block");
        QTest::newRow("first click begins")
            << QList<QPoint>{{5, 1}} << CopyBlock{true, 1, 5, false, 0, 0};
        QTest::newRow("later click ends") << QList<QPoint>{{5, 1}, {7, 2}} << Block({5, 1}, {7, 2});
        // Column 3 lies before the begin at column 5 of the same row, so the begin moves and the
        // end stays.
        QTest::newRow("click before the begin moves it")
            << QList<QPoint>{{5, 1}, {7, 2}, {3, 1}} << Block({3, 1}, {7, 2});
        // Column 9 of row 1 is before the old end in row 2 but after the begin. The click is
        // compared with the begin, so it sets the end and the block shrinks.
        QTest::newRow("later end replaces the end, also before it")
            << QList<QPoint>{{5, 1}, {7, 2}, {9, 1}} << Block({5, 1}, {9, 1});
        QTest::newRow("click on the begin ends there")
            << QList<QPoint>{{5, 1}, {5, 1}} << Block({5, 1}, {5, 1});
    }
    void doubleClickSequences()
    {
        QFETCH(QList<QPoint>, clicks);
        QFETCH(CopyBlock, block);
        CopyBlock b;
        for (const QPoint& p : clicks)
            Marks::DoubleClick(b, p.y(), p.x());
        QCOMPARE(b.beginSet, block.beginSet);
        QCOMPARE(b.endSet, block.endSet);
        QCOMPARE(QPoint(b.beginColumn, int(b.beginRow)),
                 QPoint(block.beginColumn, int(block.beginRow)));
        // The end position has no meaning while the end is not set, so it is compared just when
        // one is expected.
        if (block.endSet)
            QCOMPARE(QPoint(b.endColumn, int(b.endRow)),
                     QPoint(block.endColumn, int(block.endRow)));
    }

    void doubleClickWithOnlyTheEndSetDoesNothing()
    {
        // The end can be set before the begin, and a double click must not turn that into a block
        // by guessing the other side.
        CopyBlock b{false, 0, 0, true, 2, 7};
        Marks::DoubleClick(b, 1, 3);
        QVERIFY(!b.beginSet);
        QCOMPARE(b.endColumn, 7);
    }

    void beginAfterEndAndEndBeforeBeginAreIgnored()
    {
        CopyBlock b = Block({5, 1}, {7, 2});
        // Column 8 is one past the end in row 2, and column 4 below is one before the begin in row
        // 1. Both calls return false and leave the block as it was.
        QVERIFY(!Marks::SetBlockBegin(b, 2, 8));
        QVERIFY(!Marks::SetBlockEnd(b, 1, 4));
        QCOMPARE(b.beginColumn, 5);
        QCOMPARE(b.endColumn, 7);
        QVERIFY(Marks::SetBlockBegin(b, 2, 7)); // on the end is not after it
        // The begin now stands at column 7 of row 2, and a later row is a valid end for it.
        QVERIFY(Marks::SetBlockEnd(b, 3, 2));
        Marks::ClearBlock(b);
        QVERIFY(!b.beginSet && !b.endSet);
    }

    void inspectorValues_data()
    {
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QStringList>("values"); // hex, dec, bin, asc, row, block
        QTest::newRow("first byte of a block")
            << QPoint(2, 0) << QStringList{"00", "0", "0000 0000", " ", "1", "1"};
        // Both positions count from 1. Column 5 is the fourth byte of the row, and two full rows
        // come before it in the block: 80 + 4 = 84.
        QTest::newRow("third row of a block")
            << QPoint(5, 2) << QStringList{"53", "83", "0101 0011", "S", "4", "84"};
        QTest::newRow("second row of a short block")
            << QPoint(3, 4) << QStringList{"50", "80", "0101 0000", "P", "2", "42"};
        QTest::newRow("byte FF") << QPoint(3, 5)
                                 << QStringList{"FF", "255", "1111 1111", QStringLiteral("\u02D9"),
                                                "2",  "2"};
        QTest::newRow("byte 41") << QPoint(4, 5)
                                 << QStringList{"41", "65", "0100 0001", "A", "3", "3"};
    }
    void inspectorValues()
    {
        QFETCH(QPoint, cursor);
        QFETCH(QStringList, values);
        AnalysisFixture f;
        f.window.setCursor(cursor.y(), cursor.x());
        // An unset mark gives the text "nezadáno", and an empty decode function leaves the frame
        // unset.
        const InspectorValues v = InspectCursor(f.window, ByteMark{}, {});
        QCOMPARE((QStringList{v.hex, v.dec, v.bin, v.asc, v.rowPosition, v.blockPosition}), values);
        QCOMPARE(v.markDistance, QStringLiteral("nezadáno"));
        QVERIFY(!v.frame);
    }

    void inspectorShowsTheMarkDistanceAndTheDecoding()
    {
        AnalysisFixture f;
        f.window.setCursor(1, 4);
        QList<QPoint> asked;
        const DecodeAtCursorFn decode = [&](int row, int column) -> std::optional<DecodedFrame> {
            asked.append(QPoint(column, row));
            return DecodedFrame{"ModBus", "PLC", "Čidlo", true, DecodedFrame::Check::Ok};
        };
        const InspectorValues v = InspectCursor(f.window, ByteMark{11, 0}, decode);
        QCOMPARE(v.markDistance, QStringLiteral("33"));
        // Comparing the whole list also shows that the decoder was asked once, with row 1 and
        // column 4 in that order.
        QCOMPARE(asked, QList<QPoint>{QPoint(4, 1)});
        QVERIFY(v.frame);
        QCOMPARE(v.frame->receiver, QStringLiteral("Čidlo"));
    }

    // The position in the block is found by adding up the rows before the cursor's row. With row 1
    // unreadable the sum cannot be made, so the inspector shows 0 where the intact capture gives
    // 84 for the same cursor.
    void positionInBlockIsZeroWhenThePreviousRowCannotBeRead()
    {
        AnalysisFixture f;
        CaptureRecord broken = f.store.read(1);
        broken.setRowText("garbage");
        f.store.write(1, broken);
        QVERIFY(!PositionInBlock(f.window, 2, 5));
        f.window.setCursor(2, 5);
        QCOMPARE(InspectCursor(f.window, ByteMark{}, {}).blockPosition, QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(TestMarks)
#include "tst_marks.moc"
