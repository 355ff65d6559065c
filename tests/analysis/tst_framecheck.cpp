/*
 * Tests that measure and check protocol frames inside captured blocks, and decode the frame under
 * the cursor. Each test writes hex blocks into a fresh fixture, takes a definition from a short
 * spec string or from INI text, and passes the row and column where the frame is said to begin.
 * The outcome is a verdict (ok, damaged, unknown) and a length in bytes, or for decoding a
 * protocol, a verdict and a content text. Two tests also count the store's record reads, so a
 * right verdict reached with too much reading still fails.
 */
#include "analysis/core/FrameCheck.h"
#include "analysis/core/FrameDecoding.h"
#include "analysis/core/ProtocolTable.h"

#include "CaptureFixture.h"

// Qt
#include <QBuffer>
#include <QtTest>

// QTest keeps column values through Qt's meta-type system, so the type is declared at global
// scope, ahead of the first addColumn or QFETCH that uses it.
Q_DECLARE_METATYPE(FrameCheckResult)

namespace {

// "length type/length position/check type/check start".
ProtocolDefinition protocolOf(const QString& spec)
{
    // The four parts are indexed without a check, so a spec must have all of them. toInt() gives 0
    // for text that is not a number, which would silently become a position 0 case. No start byte
    // or address is set: the row and column passed in place the frame.
    const QStringList f = spec.split(u'/');
    ProtocolDefinition p;
    // The INI text further down sets the same switch for Modbus; its Plain section leaves it out,
    // and the expected check there is unknown.
    p.ExtendedInfo = true;
    p.LenghtType = f[0];
    p.LenghtPos = f[1].toInt();
    p.CRCType = f[2];
    p.CRCStart = f[3].toInt();
    return p;
}

// No length field: the end is found by trying where the CRC matches, low byte first, summed from
// byte 1. With no match the frame runs to the end of its block.
const QString kModbus = QStringLiteral("Block/1/Word_LH/1");
// Positions count from 1. In 02 01 05 03 AA BB CC 3A, byte 4 says 3 bytes follow, so the frame is
// 4 + 3 + 1 = 8 bytes. The sum from byte 2 is 01+05+03+AA+BB+CC = 23A, of which the low byte 3A is
// the checksum.
const QString kSum8 = QStringLiteral("Byte/4/Sum8/2");
// A word length takes bytes 4 and 5, so the total is 5 + length + 1.
const QString kSum8Word = QStringLiteral("Word_HL/4/Sum8/2");
// 01 03 28, 40 bytes of 11, CRC 6C 7C: 45 bytes, two rows.
const QString kLongModbus = QStringLiteral("010328") + filler(40, "11") + QStringLiteral("6C7C");
// 02 01 05, 00 30 (48 bytes follow), 48 bytes of 55, sum8 26: 54 bytes.
const QString kLongSum8 = QStringLiteral("0201050030") + filler(48, "55") + QStringLiteral("26");

} // namespace

class TestFrameCheck : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void checksFrames_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QStringList>("blocks");
        QTest::addColumn<qint64>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<FrameCheckResult>("expected");
        QTest::addColumn<int>("length"); // -1: not told

        const auto ok = FrameCheckResult::Ok;
        const auto bad = FrameCheckResult::Damaged;
        const auto unknown = FrameCheckResult::Unknown;
        // Column 2 is byte 0 of a row: the columns passed here are the byte index plus 2, and a
        // row holds 40 bytes.
        QTest::newRow("modbus request")
            << kModbus << QStringList{"01030000000AC5CD"} << 0LL << 2 << ok << 8;
        QTest::newRow("modbus reply")
            << kModbus << QStringList{"0103020064B9AF"} << 0LL << 2 << ok << 7;
        // 0A became 0B under the old CRC. No end matches, so the length reported is that of the
        // whole block.
        QTest::newRow("modbus data byte damaged")
            << kModbus << QStringList{"01030000000BC5CD"} << 0LL << 2 << bad << 8;
        QTest::newRow("modbus CRC bytes swapped")
            << kModbus << QStringList{"01030000000ACDC5"} << 0LL << 2 << bad << 8;
        QTest::newRow("modbus high byte first")
            << QStringLiteral("Block/1/Word_HL/1") << QStringList{"01030000000ACDC5"} << 0LL << 2
            << ok << 8;
        QTest::newRow("modbus over two rows")
            << kModbus << QStringList{kLongModbus} << 0LL << 2 << ok << 45;
        // Hex digit 82 is byte 41 of the block, which is byte 1 of row 1. Only a check that reads
        // past the first row notices it.
        QTest::newRow("modbus over two rows, byte of the second row damaged")
            << kModbus << QStringList{QString(kLongModbus).replace(82, 2, "12")} << 0LL << 2 << bad
            << 45;
        // The second block holds exactly the missing CRC. Joining the blocks would give ok and 8,
        // so this pins the frame to its own block.
        QTest::newRow("next block is not part of the frame")
            << kModbus << QStringList{"01030000000A", "C5CD"} << 0LL << 2 << bad << 6;
        QTest::newRow("modbus frame after other bytes of its block")
            << kModbus << QStringList{"EEEE01030000000AC5CD"} << 0LL << 4 << ok << 8;
        QTest::newRow("sum8 frame")
            << kSum8 << QStringList{"02010503AABBCC3A"} << 0LL << 2 << ok << 8;
        QTest::newRow("sum8 frame, more bytes in the block")
            << kSum8 << QStringList{"02010503AABBCC3AFFFF"} << 0LL << 2 << ok << 8;
        QTest::newRow("sum8 damaged")
            << kSum8 << QStringList{"02010503AABBCD3A"} << 0LL << 2 << bad << 8;
        // Byte 4 says 4, so 4 + 4 + 1 = 9 bytes are needed and 8 are there. The length is still
        // told, but a frame cut short is unknown, not damaged.
        QTest::newRow("sum8 length beyond the block")
            << kSum8 << QStringList{"02010504AABBCC3A"} << 0LL << 2 << unknown << 9;
        // Three bytes end ahead of byte 4, so there is no length to report either.
        QTest::newRow("sum8 block ends before the length")
            << kSum8 << QStringList{"020105"} << 0LL << 2 << unknown << -1;
        QTest::newRow("sum8 word length over two rows")
            << kSum8Word << QStringList{kLongSum8} << 0LL << 2 << ok << 54;
        // Column 32 is byte 30, so the frame takes bytes 30 to 83 of the block: it touches three
        // rows, with its last four bytes in row 2.
        QTest::newRow("sum8 word length, frame starts in a later row")
            << kSum8Word << QStringList{filler(30) + kLongSum8} << 0LL << 32 << ok << 54;
        // Hex digit 6 is byte 3, the first length byte. Swapping 00 30 to 30 00 leaves the sum
        // unchanged, so the checksum 26 still holds.
        QTest::newRow("low byte first length")
            << QStringLiteral("Word_LH/4/Sum8/2")
            << QStringList{QString(kLongSum8).replace(6, 4, "3000")} << 0LL << 2 << ok << 54;
        // The negated sum: 100 - 3A = C6 in hex.
        QTest::newRow("neg-sum8") << QStringLiteral("Byte/4/NegSum8/2")
                                  << QStringList{"02010503AABBCCC6"} << 0LL << 2 << ok << 8;
        // Byte 2 is the length here, so 2 + 2 + 1 = 5 bytes. The check starts at the start byte
        // itself: 0A^02^01^F0 = F9.
        QTest::newRow("xor8 from the start byte")
            << QStringLiteral("Byte/2/Xor8/1") << QStringList{"0A0201F0F9"} << 0LL << 2 << ok << 5;
        QTest::newRow("unknown length type")
            << QStringLiteral("Nibble/4/Sum8/2") << QStringList{"02010503AABBCC3A"} << 0LL << 2
            << unknown << -1;
        // The length byte is readable, yet no length is told, since the size of the checksum is
        // part of the total.
        QTest::newRow("unknown check type")
            << QStringLiteral("Byte/4/Crc32/2") << QStringList{"02010503AABBCC3A"} << 0LL << 2
            << unknown << -1;
        // The checksum is byte 8, so a start at 9 leaves nothing to sum. The length does not
        // depend on the check start and is still told.
        QTest::newRow("check start after the checksum")
            << QStringLiteral("Byte/4/Sum8/9") << QStringList{"02010503AABBCC3A"} << 0LL << 2
            << unknown << 8;
        QTest::newRow("check start 0")
            << QStringLiteral("Byte/4/Sum8/0") << QStringList{"02010503AABBCC3A"} << 0LL << 2
            << unknown << 8;
        const QString request = QStringLiteral("01030000000AC5CD");
        QTest::newRow("request and reply in one block: the request")
            << kModbus << QStringList{request + "0103020064B9AF"} << 0LL << 2 << ok << 8;
        // Byte 8 is where the request ended, so the reply is measured on its own: 17 - 8 = 7 bytes
        // up to the block's end at byte 15.
        QTest::newRow("request and reply in one block: the reply")
            << kModbus << QStringList{request + "0103020064B9AF"} << 0LL << 10 << ok << 7;
        // Without a matching end the two zero bytes behind the reply are counted as well: 7 + 2 =
        // 9.
        QTest::newRow("damaged reply runs to the block's end")
            << kModbus << QStringList{request + "0103020064B9AE" + "0000"} << 0LL << 10 << bad << 9;
        QTest::newRow("request before a damaged reply")
            << kModbus << QStringList{request + "0103020064B9AE"} << 0LL << 2 << ok << 8;
        QTest::newRow("block too short for a checksum")
            << kModbus << QStringList{"0103"} << 0LL << 2 << unknown << 2;
        // Each end is tried in turn: 11 is not followed by 11, 11+23 = 34 is not followed by 34,
        // 11+23+30 = 64 is followed by 64. The frame ends there, and EE stays outside.
        QTest::newRow("block type sum8") << QStringLiteral("Block/1/Sum8/2")
                                         << QStringList{"0211233064EE"} << 0LL << 2 << ok << 5;
        // One position in 256 gives a one-byte sum that matches by chance.
        QTest::newRow("block type sum8, a false match ends the frame early")
            << QStringLiteral("Block/1/Sum8/2") << QStringList{"0211113364"} << 0LL << 2 << ok << 3;
        // The frame's block ends with a full row, right after the frame's header; the next
        // block's second row would complete the frame.
        QTest::newRow("block ends at a full row before the length")
            << kSum8 << QStringList{filler(77) + "680105", "0006" + filler(38) + "03AABBCC3A"}
            << 1LL << 39 << unknown << -1;
        QTest::newRow("length position beyond the frame limit")
            << QStringLiteral("Byte/65541/Sum8/2") << QStringList{"02010503AABBCC3A"} << 0LL << 2
            << unknown << -1;
        // 2147483647 is the largest int, so adding the second length byte or the checksum size in
        // int would overflow. The definition has to be turned down ahead of such arithmetic.
        QTest::newRow("largest length position, word length")
            << QStringLiteral("Word_HL/2147483647/Sum8/2") << QStringList{"02010503AABBCC3A"} << 0LL
            << 2 << unknown << -1;
        QTest::newRow("largest check start, block type")
            << QStringLiteral("Block/1/Word_LH/2147483647") << QStringList{request} << 0LL << 2
            << unknown << -1;
        QTest::newRow("length position 0")
            << QStringLiteral("Byte/0/Sum8/2") << QStringList{"02010503AABBCC3A"} << 0LL << 2
            << unknown << -1;
    }
    void checksFrames()
    {
        QFETCH(QString, protocol);
        QFETCH(QStringList, blocks);
        QFETCH(qint64, row);
        QFETCH(int, column);
        QFETCH(FrameCheckResult, expected);
        QFETCH(int, length);
        CaptureFixture f;
        f.blocks(blocks);
        // Both entry points get the same position, and their verdicts must agree in each case,
        // also where no length can be told.
        const Analysis::FrameExtent extent =
            Analysis::MeasureFrameAt(protocolOf(protocol), f.store, row, column);
        QCOMPARE(extent.check, expected);
        QCOMPARE(extent.length, qsizetype(length));
        QCOMPARE(Analysis::CheckFrame(protocolOf(protocol), f.store, row, column), expected);
    }

    // Frame checks run on every cursor move: whatever the definition, no more rows are read
    // than the frame limit covers (rows: at most).
    void readsNoMoreThanTheLimit_data()
    {
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<qint64>("rows");
        QTest::newRow("length position beyond the limit") << "Byte/70000/Sum8/2" << 1LL;
        QTest::newRow("largest length position") << "Word_LH/2147483647/Sum8/2" << 1LL;
        // Rounds kMaxFrame + 1 bytes up to whole rows of 40 bytes.
        QTest::newRow("block type without a match")
            << "Block/1/Word_LH/1" << qint64((Analysis::kMaxFrame + 1 + 39) / 40);
    }
    void readsNoMoreThanTheLimit()
    {
        QFETCH(QString, protocol);
        QFETCH(qint64, rows);
        CaptureFixture f;
        // 3000 rows. The first case calls position 70000 beyond the limit, which keeps the bound
        // of the block type case at 1750 rows or less, so a scan running on to the block's end
        // would fail.
        f.block(filler(40 * 3000)); // 120 000 bytes in one block
        // Clears the count so that it covers the check alone.
        f.store.resetRecordsRead();
        (void)Analysis::CheckFrame(protocolOf(protocol), f.store, 0, 2);
        QVERIFY2(f.store.recordsRead() <= rows, qPrintable(QString::number(f.store.recordsRead())));
    }

    // What the inspector shows: the check of a frame that ends where its checksum matches, and
    // the Modbus content of the frame read alone.
    void decodesTheFrameAtTheCursor_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("expected"); // protocol/check/content, empty for none
        QTest::newRow("request of a shared block")
            << 2 << "Modbus/ok/03 Read Holding Registers, dotaz: adresa 107, počet 3";
        QTest::newRow("reply of a shared block")
            << 10 << "Modbus/ok/03 Read Holding Registers, odpověď: počet 3, hodnoty 555 1 100";
        // Byte 14 is the 01 in the register value 00 01. It equals the start byte, so a frame is
        // tried there, but no CRC matches.
        QTest::newRow("data byte taken for a frame start") << 16 << "Modbus/error/";
        QTest::newRow("no start byte") << 3 << "";
        QTest::newRow("protocol without a frame check") << 21 << "Plain/unknown/";
    }
    void decodesTheFrameAtTheCursor()
    {
        QFETCH(int, column);
        QFETCH(QString, expected);
        QBuffer defs;
        // setData() has no effect on an open QBuffer, so it comes ahead of open(). Sender and
        // Receiver both point at byte 1, which gives the pair key 0101.
        defs.setData("[Modbus]\nSender=1\nReceiver=1\nStartByte=01\nFormat=HEX\nExtendedInfo=1\n"
                     "LenghtType=Block\nLenghtPos=1\nCRCType=Word_LH\nCRCStart=1\n"
                     "Decode=ModbusRTU\n0101=S1,S1\n"
                     "[Plain]\nSender=2\nReceiver=3\nStartByte=7E\nFormat=HEX\n0A0B=L,R\n");
        defs.open(QIODevice::ReadOnly);
        const ProtocolTable table = Analysis::LoadProtocolTable(defs, QStringLiteral("defs"));
        CaptureFixture f;
        // Request in bytes 0 to 7, reply in bytes 8 to 18, then the Plain header 7E 0A 0B from
        // byte 19, which is column 21.
        f.block(QStringLiteral("0103006B00037417010306022B0001006454BA7E0A0B"));
        const auto frame = Analysis::DecodeFrame(table, f.window, 0, column);
        // Indexed by the enum value, so the texts must keep the order Unknown, Ok, Damaged.
        const char* checks[] = {"unknown", "ok", "error"};
        // No frame gives an empty string, which differs from a frame without content: that one
        // still has its two slashes.
        QCOMPARE(frame ? frame->protocol + u'/' + QLatin1String(checks[int(frame->check)]) + u'/' +
                             frame->content
                       : QString(),
                 expected);
    }

    void readsOnlyTheRowsTheLengthNeeds()
    {
        CaptureFixture f;
        // A sum8 frame in the first row of a block of ten rows.
        f.block(QStringLiteral("02010503AABBCC3A") + filler(392));
        f.store.resetRecordsRead();
        // The frame ends at byte 8, inside row 0, so one record is enough.
        QCOMPARE(Analysis::CheckFrame(protocolOf(kSum8), f.store, 0, 2), FrameCheckResult::Ok);
        QCOMPARE(f.store.recordsRead(), 1);
        f.store.resetRecordsRead();
        // Read as a word, 03 AA is 938, so the frame would need 5 + 938 + 1 = 944 bytes. The block
        // has 400, and reading stops with its tenth row.
        QCOMPARE(Analysis::CheckFrame(protocolOf(kSum8Word), f.store, 0, 2),
                 FrameCheckResult::Unknown); // length 03AA: more than the block holds
        QCOMPARE(f.store.recordsRead(), 10);
    }
};

// Runs on a QCoreApplication, without a GUI. The .moc include has to follow the class, because its
// Q_OBJECT is declared in a .cpp.
QTEST_GUILESS_MAIN(TestFrameCheck)
#include "tst_framecheck.moc"
