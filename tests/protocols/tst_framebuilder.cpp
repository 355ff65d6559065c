/*
 * Checks how a page's field list becomes one frame. BuildFrame takes a page number and its fields,
 * rewrites the computed ones (lengths, copies, checksums) in place and returns the joined HEX and
 * ASCII texts. The tests therefore look both at the result and at the list passed in. fieldsOf
 * supplies a private copy of the built-in fields with chosen contents replaced, so the page
 * definitions stay as they are. The last tests cover the helpers for splitting a 16-bit number and
 * for stepping a counter.
 */
#include "base/core/Errors.h"
#include "protocols/core/FrameBuilder.h"

// Qt
#include <QtTest>

using namespace Proto;

namespace {

using FieldHex = QList<std::pair<int, QString>>;

// The page's built-in fields with some HEX contents replaced.
QList<FrameField> fieldsOf(int page, const FieldHex& changes = {})
{
    // A copy, since BuildFrame writes into the list it is given. The indexes in changes must exist
    // on the page because operator[] does not grow a list.
    QList<FrameField> fields = Page(page).fields;
    for (const auto& [i, hex] : changes)
        fields[i].hex = hex;
    return fields;
}

// Lets expected frames be written with spaces between the bytes.
QString frame(const QString& spaced)
{
    return QString(spaced).remove(u' ');
}

} // namespace

class TestFrameBuilder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void frames_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<FieldHex>("changes");
        QTest::addColumn<QString>("hex");
        const FieldHex none;
        // The length counts the whole frame: 9 bytes, written as the characters 0 and 9 (30 39).
        // The check value is the XOR of the bytes before it, 0x77, written as 37 37.
        QTest::newRow("Tremo - Korva built-in") << int(TremoKorva) << none << "023039205F03373704";
        // The data is empty here, so the length is 00, and 45 ^ 01 ^ 00 = 44.
        QTest::newRow("Tremo - servisní built-in") << int(TremoServisni) << none << "45010044";
        // The checksum is the negated sum: 44 + BC = 0x100.
        QTest::newRow("Conel built-in") << int(Conel) << none << "44000000BC";
        QTest::newRow("Tremo2 built-in") << int(Tremo2) << none << "CC000000000100CD";
        QTest::newRow("Tremo3 built-in") << int(Tremo3) << none << "AA00000000000100AB";
        QTest::newRow("KVT01 built-in") << int(KVT01) << none << "460000010047";
        QTest::newRow("ModBus built-in") << int(ModBus) << none << "CC0000B1FF";
        QTest::newRow("Satel built-in") << int(Satel) << none << "DA0000000A000000001C";

        // The CRC covers address, function and data, and its low byte goes out first.
        QTest::newRow("ModBus read request")
            << int(ModBus) << FieldHex{{0, "01"}, {1, "03"}, {2, "00000001"}} << "010300000001840A";
        QTest::newRow("Tremo - Korva with data")
            << int(TremoKorva) << FieldHex{{5, "41"}} << frame("02 30 41 20 5F 41 03 34 45 04");
        // The sum of the bytes before the checksum is 0x180, of which 80 is kept. Field 5 is left
        // out of the changes because the build fills it with the two-byte data length 0004.
        QTest::newRow("Tremo3 example")
            << int(Tremo3)
            << FieldHex{{0, "AA"}, {1, "01"}, {2, "02"}, {3, "05"}, {4, "00"}, {6, "31323334"}}
            << frame("AA 01 02 05 00 00 04 31 32 33 34 80");
        // Field 2 repeats field 1 and field 7 repeats field 6. The length 000B counts all 11
        // bytes, and A4 brings the sum of the frame to a multiple of 256.
        QTest::newRow("Satel example")
            << int(Satel) << FieldHex{{0, "DA"}, {1, "01"}, {5, "02"}, {6, "07"}, {8, "AABB"}}
            << frame("DA 01 01 00 0B 02 07 07 AA BB A4");
        // Stale computed fields (as a stored file may hold them) are rewritten.
        QTest::newRow("Satel copies and lengths rewritten")
            << int(Satel) << FieldHex{{2, "FF"}, {3, "12"}, {4, "34"}, {7, "FF"}, {9, "EE"}}
            << "DA0000000A000000001C";
        QTest::newRow("Tremo2 empty data") << int(Tremo2) << FieldHex{{6, ""}}
                                           << "CC00000000"
                                              "00"
                                              "CC";
        // An invalid data text counts with half its length but spoils the checksum's run.
        QTest::newRow("invalid data") << int(Tremo2) << FieldHex{{6, "ZZZ"}} << "CC0000000001ZZZ00";
    }
    // Rows end with the same list being built a second time, which would fail if a computed field
    // fed back into its own value.
    void frames()
    {
        QFETCH(int, page);
        QFETCH(FieldHex, changes);
        QFETCH(QString, hex);
        QList<FrameField> fields = fieldsOf(page, changes);
        const BuildResult result = BuildFrame(page, fields);
        QCOMPARE(result.hex, hex);
        // Building again from its own output changes nothing.
        QCOMPARE(BuildFrame(page, fields), result);
    }

    void lengthOfLongData_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("dataBytes");
        QTest::addColumn<QString>("lengthHex"); // the length fields, in field order
        // The length field grows with the data: up to 255 it takes one byte, above that two.
        // Tremo3 uses two bytes even for 3.
        QTest::newRow("Tremo - servisní 300") << int(TremoServisni) << 300 << "012C";
        QTest::newRow("Tremo - servisní 255") << int(TremoServisni) << 255 << "FF";
        QTest::newRow("Tremo2 300") << int(Tremo2) << 300 << "012C";
        QTest::newRow("Tremo2 255") << int(Tremo2) << 255 << "FF";
        QTest::newRow("Tremo3 300") << int(Tremo3) << 300 << "012C";
        QTest::newRow("Tremo3 3") << int(Tremo3) << 3 << "0003";
        // Conel sends the low byte of the length first: 300 = 0x012C becomes 2C 01.
        QTest::newRow("Conel 300") << int(Conel) << 300 << "2C01";
        QTest::newRow("KVT01 300") << int(KVT01) << 300 << "012C";
        // Just 16 bits are kept, so 65536 = 0x10000 is written as 0000.
        QTest::newRow("KVT01 65536 wraps") << int(KVT01) << 65536 << "0000";
        // The whole frame: 300 + 9 bytes = 0x135, carried modulo 256 as the characters 3 5.
        QTest::newRow("Tremo - Korva 300") << int(TremoKorva) << 300 << "3335";
        QTest::newRow("Satel 300") << int(Satel) << 300 << "0135";
    }
    void lengthOfLongData()
    {
        QFETCH(int, page);
        QFETCH(int, dataBytes);
        QFETCH(QString, lengthHex);
        const int data = Page(page).dataFieldIndex;
        // Two digits make one byte, hence dataBytes * 2 characters.
        QList<FrameField> fields = fieldsOf(page, {{data, QString(dataBytes * 2, u'1')}});
        (void)BuildFrame(page, fields);
        // ModBus is absent because it carries no length field. Where a length is spread over two
        // fields they are listed in frame order, so joining them gives the bytes as sent.
        const QMap<int, QList<int>> lengthFields{
            {TremoKorva, {1, 2}}, {TremoServisni, {2}}, {Conel, {2, 3}}, {Tremo2, {5}},
            {Tremo3, {5}},        {KVT01, {2, 3}},      {Satel, {3, 4}}};
        QString written;
        for (const int i : lengthFields.value(page))
            written += fields[i].hex;
        QCOMPARE(written, lengthHex);
    }

    // Where a computed byte is 00 its ASCII column shows a space, or character 0 where raw.
    void asciiOfComputedZeroBytes_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<FieldHex>("changes");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("ascii");
        const QString nul(1, QChar(0));
        QTest::newRow("Conel length H") << int(Conel) << FieldHex{} << 3 << " ";
        QTest::newRow("KVT01 length Hi") << int(KVT01) << FieldHex{} << 2 << " ";
        QTest::newRow("Satel length Hi") << int(Satel) << FieldHex{} << 3 << " ";
        // The length is 0001: its zero byte turns into a space while 01 stays as it is.
        QTest::newRow("Tremo3 length") << int(Tremo3) << FieldHex{} << 5 << QString(" \x01");
        // These bytes have the CRC 0x1B00, so its low byte, which fills field 3, is 00.
        QTest::newRow("ModBus CRC bytes")
            << int(ModBus) << FieldHex{{0, "01"}, {1, "03"}, {2, "4005"}} << 3 << " ";
        QTest::newRow("Tremo - servisní length raw")
            << int(TremoServisni) << FieldHex{} << 2 << nul;
        // Length 01 plus data FF gives 0x100, so the checksum byte is 00.
        QTest::newRow("Tremo2 checksum raw")
            << int(Tremo2) << FieldHex{{0, "00"}, {6, "FF"}} << 7 << nul;
        QTest::newRow("Conel checksum raw") << int(Conel) << FieldHex{{0, "00"}} << 5 << nul;
        // F6 plus the length 0A already makes 0x100, so nothing is left to negate.
        QTest::newRow("Satel checksum raw") << int(Satel) << FieldHex{{0, "F6"}} << 9 << nul;
        QTest::newRow("edited zero as space") << int(Satel) << FieldHex{} << 1 << " ";
        QTest::newRow("invalid hex empty") << int(Satel) << FieldHex{{8, "0"}} << 8 << "";
        // 9A and E8 are š and č in Windows-1250.
        QTest::newRow("Windows-1250 letters") << int(ModBus) << FieldHex{{2, "9AE8"}} << 2 << "šč";
    }
    void asciiOfComputedZeroBytes()
    {
        QFETCH(int, page);
        QFETCH(FieldHex, changes);
        QFETCH(int, field);
        QFETCH(QString, ascii);
        QList<FrameField> fields = fieldsOf(page, changes);
        const BuildResult result = BuildFrame(page, fields);
        QCOMPARE(fields[field].ascii, ascii);
        // The frame's ASCII text must be the plain join of the columns, including the spaces put
        // in for zeros.
        QString joined;
        for (const FrameField& f : fields)
            joined += f.ascii;
        QCOMPARE(result.ascii, joined);
    }

    void word16Split()
    {
        QCOMPARE(Word16Split(0x12).low, QStringLiteral("12"));
        QCOMPARE(Word16Split(0x12).high, QStringLiteral("00"));
        // Bits above the sixteenth are dropped: 0x1012C splits like 0x012C.
        QCOMPARE(Word16Split(0x1012C).low, QStringLiteral("2C"));
        QCOMPARE(Word16Split(0x1012C).high, QStringLiteral("01"));
    }

    void nextCounter_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("next");
        QTest::newRow("00") << "00"
                            << "01";
        QTest::newRow("empty") << ""
                               << "01";
        QTest::newRow("05") << "05"
                            << "06";
        QTest::newRow("FE") << "FE"
                            << "FF";
        // The counter runs 01 to FF and then starts again at 01, so 00 occurs only as a starting
        // value.
        QTest::newRow("FF skips 00") << "FF"
                                     << "01";
        QTest::newRow("lower case") << "0a"
                                    << "0B";
        // The next value comes from the last byte alone and is written as one byte: 0123 gives 24.
        QTest::newRow("two bytes keep low byte") << "0123"
                                                 << "24";
        QTest::newRow("two bytes wrap") << "12FF"
                                        << "01";
        QTest::newRow("not hex above 9") << "G1"
                                         << "01";
        QTest::newRow("longer than 64 bits") << "1234567890ABCDEF07"
                                             << "08";
    }
    void nextCounter()
    {
        QFETCH(QString, hex);
        QFETCH(QString, next);
        QCOMPARE(NextCounterText(hex), next);
    }

    // A space and a minus sign have codes below "0" and throw, whereas the letter G in the row
    // above 9 does not. Callers of NextCounterText must expect ConvertError for stored text of
    // this kind.
    void counterBelowZeroDigitIsConversionError()
    {
        QVERIFY_THROWS_EXCEPTION(ConvertError, (void)NextCounterText(QStringLiteral("0 1")));
        QVERIFY_THROWS_EXCEPTION(ConvertError, (void)NextCounterText(QStringLiteral("-1")));
    }
};

QTEST_GUILESS_MAIN(TestFrameBuilder)
#include "tst_framebuilder.moc"
