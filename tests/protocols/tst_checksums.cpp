/*
 * Compares the checksum functions with known answers. They take HEX text rather than bytes, so the
 * rows also fix what happens to empty, odd-length, non-hex and lower-case input. A second test
 * checks the CRC by its own arithmetic over a run of frames, and a third checks how one byte is
 * split into two ASCII digits, each written as HEX.
 */
#include "protocols/core/Checksums.h"

// Qt
#include <QtTest>

using namespace Proto;

class TestChecksums : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void knownAnswers_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<int>("sum");
        QTest::addColumn<int>("negSum");
        QTest::addColumn<int>("xorValue");
        QTest::addColumn<QString>("crcFirst");
        QTest::addColumn<QString>("crcSecond");
        // With no bytes the sums stay 0 and the CRC stays at its start value FFFF. Text that
        // cannot be decoded gives the same results in the next two rows, so callers get no error
        // from it.
        QTest::newRow("empty") << "" << 0 << 0 << 0 << "FF"
                               << "FF";
        QTest::newRow("odd length is no bytes") << "313" << 0 << 0 << 0 << "FF"
                                                << "FF";
        QTest::newRow("non-hex is no bytes") << "31G2" << 0 << 0 << 0 << "FF"
                                             << "FF";
        // The bytes 31 to 39 add up to 0x1DD, of which DD is kept; 0x100 - 0xDD = 0x23. The CRC is
        // 0x4B37 with its low byte first.
        QTest::newRow("check string 1..9") << "313233343536373839" << 0xDD << 0x23 << 0x31 << "37"
                                           << "4B";
        QTest::newRow("lower case counts like upper") << "0a0B" << 0x15 << 0xEB << 0x01 << "46"
                                                      << "D7";
        QTest::newRow("modbus read request") << "010300000001" << 0x05 << 0xFB << 0x03 << "84"
                                             << "0A";
        // 80 + 7F + 01 = 0x100, so the low byte is 00 and its negation must be 00 as well, not
        // 0x100.
        QTest::newRow("sum multiple of 256") << "807F01" << 0x00 << 0x00 << 0xFE << "91"
                                             << "D8";
        // Zero bytes leave the sums alone but still move the CRC away from FFFF, so they must not
        // be skipped.
        QTest::newRow("zero bytes count") << "0000" << 0 << 0 << 0 << "01"
                                          << "B0";
    }
    void knownAnswers()
    {
        QFETCH(QString, hex);
        QFETCH(int, sum);
        QFETCH(int, negSum);
        QFETCH(int, xorValue);
        QFETCH(QString, crcFirst);
        QFETCH(QString, crcSecond);
        QCOMPARE(int(ChecksumSum8(hex)), sum);
        QCOMPARE(int(ChecksumNegSum8(hex)), negSum);
        QCOMPARE(int(ChecksumXor8(hex)), xorValue);
        // A sum and its negation cancel modulo 256; the cast drops the carry, as in 0xDD + 0x23 =
        // 0x100.
        QCOMPARE(quint8(ChecksumSum8(hex) + ChecksumNegSum8(hex)), quint8(0));
        QCOMPARE(Crc16Modbus(hex), (HexPair{crcFirst, crcSecond}));
    }

    // The CRC appended to a frame makes the CRC over the whole frame zero (a Modbus receiver's
    // check); this holds for every frame and covers all table entries.
    void crcOfFrameWithItsCrcIsZero()
    {
        for (int b = 0; b < 256; ++b) {
            // Two digits with a leading zero keep the text at an even length; b = 10 gives
            // "110aFE", so lower-case digits are covered too.
            const QString frame = QStringLiteral("11%1FE").arg(b, 2, 16, QLatin1Char('0'));
            const HexPair crc = Crc16Modbus(frame);
            // The order matters: the low byte, which is first, has to be appended before the high
            // byte for the remainder to come out as zero.
            QCOMPARE(Crc16Modbus(frame + crc.first + crc.second), (HexPair{"00", "00"}));
        }
    }

    void asciiHexPair_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // 0x7A is written as the characters "7" and "A", whose codes are 37 and 41.
        QTest::newRow("7A") << 0x7A << "37"
                            << "41";
        QTest::newRow("09") << 0x09 << "30"
                            << "39";
        QTest::newRow("77") << 0x77 << "37"
                            << "37";
        QTest::newRow("00") << 0x00 << "30"
                            << "30";
        QTest::newRow("FF") << 0xFF << "46"
                            << "46";
    }
    void asciiHexPair()
    {
        QFETCH(int, value);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QCOMPARE(AsciiHexPair(quint8(value)), (HexPair{first, second}));
    }
};

QTEST_GUILESS_MAIN(TestChecksums)
#include "tst_checksums.moc"
