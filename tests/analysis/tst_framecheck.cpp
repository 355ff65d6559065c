#include "analysis/core/FrameCheck.h"
#include "analysis/core/ProtocolTable.h"

#include "CaptureFixture.h"

// Qt
#include <QtTest>

Q_DECLARE_METATYPE(FrameCheckResult)

namespace {

// "length type/length position/check type/check start".
ProtocolDefinition protocolOf(const QString& spec)
{
    const QStringList f = spec.split(u'/');
    ProtocolDefinition p;
    p.ExtendedInfo = true;
    p.LenghtType = f[0];
    p.LenghtPos = f[1].toInt();
    p.CRCType = f[2];
    p.CRCStart = f[3].toInt();
    return p;
}

const QString kModbus = QStringLiteral("Block/1/Word_LH/1");
const QString kSum8 = QStringLiteral("Byte/4/Sum8/2");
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

        const auto ok = FrameCheckResult::Ok;
        const auto bad = FrameCheckResult::Damaged;
        const auto unknown = FrameCheckResult::Unknown;
        QTest::newRow("modbus request")
            << kModbus << QStringList{"01030000000AC5CD"} << 0LL << 2 << ok;
        QTest::newRow("modbus reply") << kModbus << QStringList{"0103020064B9AF"} << 0LL << 2 << ok;
        QTest::newRow("modbus data byte damaged")
            << kModbus << QStringList{"01030000000BC5CD"} << 0LL << 2 << bad;
        QTest::newRow("modbus CRC bytes swapped")
            << kModbus << QStringList{"01030000000ACDC5"} << 0LL << 2 << bad;
        QTest::newRow("modbus high byte first")
            << QStringLiteral("Block/1/Word_HL/1") << QStringList{"01030000000ACDC5"} << 0LL << 2
            << ok;
        QTest::newRow("modbus over two rows")
            << kModbus << QStringList{kLongModbus} << 0LL << 2 << ok;
        QTest::newRow("modbus over two rows, byte of the second row damaged")
            << kModbus << QStringList{QString(kLongModbus).replace(82, 2, "12")} << 0LL << 2 << bad;
        QTest::newRow("next block is not part of the frame")
            << kModbus << QStringList{"01030000000A", "C5CD"} << 0LL << 2 << bad;
        QTest::newRow("modbus frame after other bytes of its block")
            << kModbus << QStringList{"EEEE01030000000AC5CD"} << 0LL << 4 << ok;
        QTest::newRow("sum8 frame") << kSum8 << QStringList{"02010503AABBCC3A"} << 0LL << 2 << ok;
        QTest::newRow("sum8 frame, more bytes in the block")
            << kSum8 << QStringList{"02010503AABBCC3AFFFF"} << 0LL << 2 << ok;
        QTest::newRow("sum8 damaged")
            << kSum8 << QStringList{"02010503AABBCD3A"} << 0LL << 2 << bad;
        QTest::newRow("sum8 length beyond the block")
            << kSum8 << QStringList{"02010504AABBCC3A"} << 0LL << 2 << unknown;
        QTest::newRow("sum8 block ends before the length")
            << kSum8 << QStringList{"020105"} << 0LL << 2 << unknown;
        QTest::newRow("sum8 word length over two rows")
            << kSum8Word << QStringList{kLongSum8} << 0LL << 2 << ok;
        QTest::newRow("sum8 word length, frame starts in a later row")
            << kSum8Word << QStringList{filler(30) + kLongSum8} << 0LL << 32 << ok;
        QTest::newRow("low byte first length")
            << QStringLiteral("Word_LH/4/Sum8/2")
            << QStringList{QString(kLongSum8).replace(6, 4, "3000")} << 0LL << 2 << ok;
        QTest::newRow("neg-sum8") << QStringLiteral("Byte/4/NegSum8/2")
                                  << QStringList{"02010503AABBCCC6"} << 0LL << 2 << ok;
        QTest::newRow("xor8 from the start byte")
            << QStringLiteral("Byte/2/Xor8/1") << QStringList{"0A0201F0F9"} << 0LL << 2 << ok;
        QTest::newRow("unknown length type")
            << QStringLiteral("Nibble/4/Sum8/2") << QStringList{"02010503AABBCC3A"} << 0LL << 2
            << unknown;
        QTest::newRow("unknown check type")
            << QStringLiteral("Byte/4/Crc32/2") << QStringList{"02010503AABBCC3A"} << 0LL << 2
            << unknown;
        QTest::newRow("check start after the checksum")
            << QStringLiteral("Byte/4/Sum8/9") << QStringList{"02010503AABBCC3A"} << 0LL << 2
            << unknown;
        QTest::newRow("check start 0") << QStringLiteral("Byte/4/Sum8/0")
                                       << QStringList{"02010503AABBCC3A"} << 0LL << 2 << unknown;
        QTest::newRow("length position 0")
            << QStringLiteral("Byte/0/Sum8/2") << QStringList{"02010503AABBCC3A"} << 0LL << 2
            << unknown;
    }
    void checksFrames()
    {
        QFETCH(QString, protocol);
        QFETCH(QStringList, blocks);
        QFETCH(qint64, row);
        QFETCH(int, column);
        QFETCH(FrameCheckResult, expected);
        CaptureFixture f;
        f.blocks(blocks);
        QCOMPARE(Analysis::CheckFrame(protocolOf(protocol), f.store, row, column), expected);
    }

    void readsOnlyTheRowsTheLengthNeeds()
    {
        CaptureFixture f;
        // A sum8 frame in the first row of a block of ten rows.
        f.block(QStringLiteral("02010503AABBCC3A") + filler(392));
        f.store.resetRecordsRead();
        QCOMPARE(Analysis::CheckFrame(protocolOf(kSum8), f.store, 0, 2), FrameCheckResult::Ok);
        QCOMPARE(f.store.recordsRead(), 1);
        f.store.resetRecordsRead();
        QCOMPARE(Analysis::CheckFrame(protocolOf(kSum8Word), f.store, 0, 2),
                 FrameCheckResult::Unknown); // length 03AA: more than the block holds
        QCOMPARE(f.store.recordsRead(), 10);
    }
};

QTEST_GUILESS_MAIN(TestFrameCheck)
#include "tst_framecheck.moc"
