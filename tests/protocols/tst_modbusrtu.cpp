// Modbus RTU frames taken from the worked examples of the published Modbus application
// protocol (V1.1b3), sent by slave 1, each closed with its CRC.
#include "protocols/core/Checksums.h"
#include "protocols/core/ModbusRtu.h"

#include "base/core/Conversions.h"

// Qt
#include <QtTest>

using namespace Proto;

namespace {

// The bytes of "slave function data" with their CRC-16/MODBUS, low byte first.
QByteArray rtu(const QString& hex)
{
    // Checksum and frame are both still hex text here, so the CRC is appended as text and the
    // whole converted once. Rows leave the CRC out: "0107" becomes a four-byte frame.
    const HexPair crc = Crc16Modbus(hex);
    return Conv::HexTextToBytes(hex + crc.first + crc.second, false);
}

// A device identification object: id, length, text.
QString object(int id, const QByteArray& text)
{
    // QByteArray(1, char(id)) makes the first part an array, so each + appends a byte instead of
    // adding numbers. The length takes one byte, which limits text to 255 bytes. Id 2 with "V2.11"
    // gives 02 05 56322E3131.
    return Conv::BytesToHexText(QByteArray(1, char(id)) + char(text.size()) + text);
}

// Gives the same form as the value list in the decoded text, decimal numbers parted by single
// spaces, so both can be compared with similar literals.
QString joined(const QList<quint16>& values)
{
    QStringList out;
    for (const quint16 v : values)
        out << QString::number(v);
    return out.join(u' ');
}

} // namespace

class TestModbusRtu : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs this first and then decodesFrames() once per row. The expected text is compared
    // whole, so a change of the decoder's Czech wording must be repeated here; "dotaz" marks a
    // request and "odpověď" a reply.
    void decodesFrames_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("before"); // the frame before it, a request it may answer
        QTest::addColumn<QString>("text");

        // Slave 01, function 03, address 006B = 107, count 0003 = 3. Later rows reuse it as the
        // request being answered.
        const QString readRegisters = "0103006B0003";
        QTest::newRow("read holding registers, request")
            << readRegisters << ""
            << "03 Read Holding Registers, dotaz: adresa 107, počet 3";
        // The reply holds only a byte count, 06, and the words 022B = 555, 0000 and 0064 = 100.
        // Address 107 has to come from the request.
        QTest::newRow("read holding registers, reply")
            << "010306022B00000064" << readRegisters
            << "03 Read Holding Registers, odpověď: adresa 107, počet 3, hodnoty 555 0 100";
        // With no request the address is left out, while the count still follows from the byte
        // count: 6 / 2 = 3.
        QTest::newRow("reply without its request")
            << "010306022B00000064"
            << ""
            << "03 Read Holding Registers, odpověď: počet 3, hodnoty 555 0 100";
        // The earlier frame went to slave 2 and this one comes from slave 1, so its address must
        // not be borrowed.
        QTest::newRow("reply after a request to another slave")
            << "010306022B00000064"
            << "0203006B0003"
            << "03 Read Holding Registers, odpověď: počet 3, hodnoty 555 0 100";
        QTest::newRow("read input registers, reply")
            << "010402000A"
            << "010400080001"
            << "04 Read Input Registers, odpověď: adresa 8, počet 1, hodnoty 10";
        // Address and count are both 0013 = 19. In the reply, bits are read from the lowest up: CD
        // gives 10110011, 6B gives 11010110, and 05 supplies the last three, 101.
        const QString readCoils = "010100130013";
        QTest::newRow("read coils, request") << readCoils << ""
                                             << "01 Read Coils, dotaz: adresa 19, počet 19";
        // Three bytes of coils make a reply of the request's length: the request tells.
        QTest::newRow("read coils, reply")
            << "010103CD6B05" << readCoils
            << "01 Read Coils, odpověď: adresa 19, počet 19, hodnoty 1011001111010110101";
        // Without a request the same four bytes split into address 03CD = 973 and count 6B05 =
        // 27397.
        QTest::newRow("read coils reply alone reads as a request")
            << "010103CD6B05"
            << ""
            << "01 Read Coils, dotaz: adresa 973, počet 27397";
        // Three bytes carry 24 bits but the request asked for 22, so the top two bits of 35 are
        // padding and are not listed.
        QTest::newRow("read discrete inputs, reply")
            << "010203ACDB35"
            << "010200C40016"
            << "02 Read Discrete Inputs, odpověď: adresa 196, počet 22, "
               "hodnoty 0011010111011011101011";
        QTest::newRow("write single coil, request")
            << "010500ACFF00"
            << ""
            << "05 Write Single Coil, dotaz: adresa 172, hodnota ON";
        // The reply repeats the request byte for byte; only the frame before it tells the two
        // apart.
        QTest::newRow("write single coil, reply")
            << "010500ACFF00"
            << "010500ACFF00"
            << "05 Write Single Coil, odpověď: adresa 172, hodnota ON";
        QTest::newRow("write single register, request")
            << "010600010003"
            << ""
            << "06 Write Single Register, dotaz: adresa 1, hodnota 3";
        QTest::newRow("write single register, reply")
            << "010600010003"
            << "010600010003"
            << "06 Write Single Register, odpověď: adresa 1, hodnota 3";
        // Ten coils fill byte CD and the two lowest bits of 01, giving 10110011 and 10.
        QTest::newRow("write multiple coils, request")
            << "010F0013000A02CD01"
            << ""
            << "15 (0x0F) Write Multiple Coils, dotaz: adresa 19, počet 10, hodnoty 1011001110";
        // This reply confirms address and count only, so the text has no values even though the
        // request carried them.
        QTest::newRow("write multiple coils, reply")
            << "010F0013000A"
            << "010F0013000A02CD01"
            << "15 (0x0F) Write Multiple Coils, odpověď: adresa 19, počet 10";
        QTest::newRow("write multiple registers, request")
            << "01100001000204000A0102"
            << ""
            << "16 (0x10) Write Multiple Registers, dotaz: adresa 1, počet 2, hodnoty 10 258";
        QTest::newRow("write multiple registers, reply")
            << "011000010002"
            << "01100001000204000A0102"
            << "16 (0x10) Write Multiple Registers, odpověď: adresa 1, počet 2";
        // Read address 3 and count 6 come first, then write address 000E = 14, count 3 and byte
        // count 06. The space falls inside the write address, and both rows remove it.
        const QString readWrite = "01170003000600 0E00030600FF00FF00FF";
        QTest::newRow("read/write multiple registers, request")
            << QString(readWrite).remove(u' ') << ""
            << "23 (0x17) Read/Write Multiple Registers, dotaz: čtení adresa 3, počet 6, "
               "zápis adresa 14, počet 3, hodnoty 255 255 255";
        // Byte count 0C = 12 makes six registers, which are the ones read; the write half of the
        // request does not appear in the text.
        QTest::newRow("read/write multiple registers, reply")
            << "01170C00FE0ACD00010003000D00FF" << QString(readWrite).remove(u' ')
            << "23 (0x17) Read/Write Multiple Registers, odpověď: čtení adresa 3, počet 6, "
               "hodnoty 254 2765 1 3 13 255";
        // An exception sets the top bit of the function code: 83 - 80 = 03 in hex. The byte after
        // it is the exception code.
        QTest::newRow("exception of read holding registers")
            << "018302" << readRegisters
            << "131 (0x83) exception: 03 Read Holding Registers, 02 Illegal Data Address";
        QTest::newRow("exception of write multiple registers")
            << "01900B"
            << ""
            << "144 (0x90) exception: 16 (0x10) Write Multiple Registers, "
               "11 (0x0B) Gateway Target Device Failed to Respond";
        // A code without a name is shown as its number alone.
        QTest::newRow("exception of an unknown code") << "018107"
                                                      << ""
                                                      << "129 (0x81) exception: 01 Read Coils, 07";
        QTest::newRow("read device identification, request")
            << "012B0E0100"
            << ""
            << "43 (0x2B) Encapsulated Interface Transport, MEI 14 Read Device "
               "Identification, dotaz: kód 1, objekt 0";
        QTest::newRow("read device identification, reply")
            << "012B0E0101000003" + object(0, "Company identification") +
                   object(1, "Product code XX") + object(2, "V2.11")
            << "012B0E0100"
            << "43 (0x2B) Encapsulated Interface Transport, MEI 14 Read Device "
               "Identification, odpověď: úroveň 0x01, objekty: 0 = \"Company identification\", "
               "1 = \"Product code XX\", 2 = \"V2.11\"";
        // The byte count says 05 but two bytes follow. The function is still named, and the text
        // reports invalid data instead of values.
        QTest::newRow("byte count that does not fit") << "0103050001"
                                                      << ""
                                                      << "03 Read Holding Registers, neplatná data";
        QTest::newRow("named function without fields") << "0107"
                                                       << ""
                                                       << "07 Read Exception Status";
        // 0x41 = 65 has no name, so the number stands alone and the data byte 00 is not shown.
        QTest::newRow("unknown function") << "014100"
                                          << ""
                                          << "65 (0x41)";
    }
    void decodesFrames()
    {
        QFETCH(QString, frame);
        QFETCH(QString, before);
        QFETCH(QString, text);
        std::optional<ModbusRequest> request;
        // The earlier frame goes through the decoder too, so the row also checks that request()
        // yields what a reply needs. An empty column leaves the optional unset.
        if (!before.isEmpty())
            request = DecodeModbusRtu(rtu(before))->request();
        const auto decoded = DecodeModbusRtu(rtu(frame), request);
        // QVERIFY returns on failure, which keeps the next line from dereferencing an empty
        // result.
        QVERIFY(decoded);
        QCOMPARE(decoded->text, text);
    }

    // The fields behind the text, and which frames a following reply reads against.
    void fieldsOfRequestAndReply()
    {
        const auto request = DecodeModbusRtu(rtu("01100001000204000A0102"));
        QVERIFY(request);
        QCOMPARE(request->role, ModbusRole::Request);
        QCOMPARE(request->start, quint16(1));
        QCOMPARE(request->count, quint16(2));
        QCOMPARE(joined(request->values), "10 258");
        QVERIFY(request->request());

        // The request is given by its fields here, slave 1, function 3, address 107 and count 3,
        // the same as frame 0103006B0003.
        const auto reply = DecodeModbusRtu(rtu("010306022B00000064"), ModbusRequest{1, 3, 107, 3});
        QVERIFY(reply);
        QCOMPARE(reply->role, ModbusRole::Reply);
        QCOMPARE(reply->start, quint16(107));
        QCOMPARE(joined(reply->values), "555 0 100");
        // A reply offers no request, so it cannot become the context for reading a later frame.
        QVERIFY(!reply->request());

        const auto exception = DecodeModbusRtu(rtu("018302"));
        QCOMPARE(exception->exception, quint8(2));
        QVERIFY(!exception->request());
    }

    void tooShortIsNoFrame()
    {
        // The explicit length keeps the closing zero byte in the view. Three bytes cannot hold
        // slave, function and a two-byte CRC; the four of the next line can.
        QVERIFY(!DecodeModbusRtu(QByteArrayView("\x01\x03\x00", 3)));
        QVERIFY(DecodeModbusRtu(rtu("0107")));
    }
};

QTEST_GUILESS_MAIN(TestModbusRtu)
#include "tst_modbusrtu.moc"
