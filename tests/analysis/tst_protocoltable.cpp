/*
 * Loads small definition texts through the real loader and checks the tables, decoded frames and
 * header patterns that come out. Most tests write their text to a temporary file, load it and
 * compare the table flattened to one line per protocol, so a single list comparison covers names,
 * positions, extended info and pairs. The decoding tests share one fixed table and place bytes in
 * a view row, while the pattern tests take a table or a protocol filled in by hand. Positions in a
 * definition count from 1, and 1 is the start byte itself.
 */
#include "analysis/core/ProtocolTable.h"
#include "base/core/Conversions.h"
#include "base/core/Log.h"
#include "capture/core/CaptureWindow.h"

#include "CaptureFixture.h"

// Qt
#include <QtTest>

namespace {

// One line per protocol: name|Sender|Receiver|StartByte|extended info|pairs.
QStringList describe(const ProtocolTable& table)
{
    QStringList out;
    // Protocols and pairs are printed in table order, so an expected list also fixes the order in
    // which the loader returns them.
    for (const ProtocolDefinition& p : table) {
        QStringList pairs;
        // Key bytes are printed as hex whatever the Format of the section, so the character key AB
        // shows as 4142.
        for (const StationPair& q : p.pairs)
            pairs << QStringLiteral("%1%2=%3/%4")
                         .arg(Conv::BytesToHexText(QByteArray(1, char(q.first))),
                              Conv::BytesToHexText(QByteArray(1, char(q.second))), q.firstName,
                              q.secondName);
        // Without ExtendedInfo a dash replaces the four values, so an expected text says nothing
        // about what they hold in that case.
        QString ext = p.ExtendedInfo ? QStringLiteral("%1,%2,%3,%4")
                                           .arg(p.LenghtType)
                                           .arg(p.LenghtPos)
                                           .arg(p.CRCType)
                                           .arg(p.CRCStart)
                                     : QStringLiteral("-");
        // The suffix appears only for the recognised decoder. An unknown Decode value therefore
        // shows as its absence.
        if (p.Decode == FrameDecoder::ModbusRtu)
            ext += QStringLiteral(",ModbusRTU");
        out << QStringLiteral("%1|%2|%3|%4|%5|%6")
                   .arg(p.name)
                   .arg(p.Sender)
                   .arg(p.Receiver)
                   .arg(Conv::BytesToHexText(QByteArray(1, char(p.StartByte))), ext,
                        pairs.join(u' '));
    }
    return out;
}

// Goes through a real file because the loader takes a path. The table is returned by value and can
// be used after the directory object is gone.
ProtocolTable loadText(const QByteArray& content)
{
    TempAppDir dir;
    dir.writeFile(QStringLiteral("AddrPair.def"), content);
    return Analysis::LoadProtocolTable(dir.file(QStringLiteral("AddrPair.def")));
}

// A view row holding the bytes from column 2 on.
ViewRow rowOf(const QString& hex)
{
    // Byte index i lands in column i + 2, so a full row of 40 bytes ends at column 41. The cursor
    // columns in the decoding rows rely on this.
    ViewRow row;
    const QByteArray bytes = Conv::HexTextToBytes(hex, false);
    row.setBlockRow(QStringLiteral("R-10:00:00.000"), bytes.size(), bytes.constData(),
                    int(bytes.size()));
    return row;
}

// Bus A and Bus B share the start byte and the sender position and differ only in the receiver
// position, so decoding has to go on to the second protocol when the first has no matching pair.
// The pair 0202 has equal addresses and matches in both directions. Text puts the sender on the
// start byte and uses character keys. The lines end in CR LF because the line end test replaces
// exactly that sequence.
const QByteArray kTwoBuses = "[Bus A]\r\n"
                             "Sender=2\r\nReceiver=3\r\nStartByte=68\r\nFormat=HEX\r\n"
                             "0105=Master,Meter5\r\n"
                             "[Bus B]\r\n"
                             "Sender=2\r\nReceiver=4\r\nStartByte=68\r\nFormat=HEX\r\n"
                             "0709=Panel,Pump\r\n0202=Left,Right\r\n"
                             "[Text]\r\n"
                             "Sender=1\r\nReceiver=2\r\nStartByte=41\r\nFormat=Ascii\r\n"
                             "AB=Alpha,Beta\r\n";

} // namespace

// Qt Test calls a slot ending in _data first and then runs the slot of the same name once for each
// row it added. The column names and types there must match the QFETCH lines.
class TestProtocolTable : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadsSections_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("example section")
            << QByteArray("[Bus A]\nSender=2\nReceiver=3\nStartByte=68\nFormat=HEX\n"
                          "0105=Master,Meter5\n")
            << QStringList{"Bus A|2|3|68|-|0105=Master/Meter5"};
        // The outer single quotes come off the whole value first. The double quotes left inside
        // then keep "Meter 5" together as one name.
        QTest::newRow("names and keys without regard to case, quotes, $ integers")
            << QByteArray("[P]\nsender=$02\nRECEIVER='3'\nstartbyte=\"7e\"\nformat=hex\n"
                          "0a0B='Master,\"Meter 5\"'\n")
            << QStringList{"P|2|3|7E|-|0A0B=Master/Meter 5"};
        // The first four keys are the header, so Foo, Bar and Baz are not tried as pairs. Values
        // are still found by name: StartByte gives 10, while the absent Sender and Receiver become
        // 1.
        QTest::newRow("header taken by position, whatever the names")
            << QByteArray("[P]\nStartByte=10\nFoo=1\nBar=2\nBaz=3\n0102=A,B\n")
            << QStringList{"P|1|1|10|-|0102=A/B"};
        // The comment line takes no header place: x, y, z and w fill the four, and 0304 is the
        // first pair.
        QTest::newRow("missing keys give defaults")
            << QByteArray("[P]\n;comment\nx=1\ny=2\nz=3\nw=4\n0304=C,D\n")
            << QStringList{"P|1|1|00|-|0304=C/D"};
        // ExtendedInfo=1 widens the header from four keys to nine. Here q, r and s fill the last
        // three places, and the values not given become Word_HL, 4 and 1.
        QTest::newRow("extended info: nine header keys, defaults")
            << QByteArray("[P]\nSender=1\nReceiver=1\nStartByte=01\nFormat=HEX\n"
                          "ExtendedInfo=1\nCRCType=Word_LH\nq=1\nr=2\ns=3\n0101=M,S\n")
            << QStringList{"P|1|1|01|Word_HL,4,Word_LH,1|0101=M/S"};
        // The header stays at four keys here, so ExtendedInfo is tried as a hex pair key and
        // dropped, and 0105 is still read.
        QTest::newRow("ExtendedInfo=0 in fifth place is a pair key")
            << QByteArray("[P]\nSender=2\nReceiver=3\nStartByte=68\nFormat=HEX\n"
                          "ExtendedInfo=0\n0105=A,B\n")
            << QStringList{"P|2|3|68|-|0105=A/B"};
        // A character key needs exactly two characters, so X is dropped.
        QTest::newRow("character pair keys")
            << QByteArray("[P]\nSender=1\nReceiver=2\nStartByte=41\nFormat=Ascii\nAB=Alpha,Beta\n"
                          "X=too,short\n")
            << QStringList{"P|1|2|41|-|4142=Alpha/Beta"};
        // Master Station,Meter splits into three items and the first two become the names. In the
        // second pair a doubled quote inside quotes stands for one quote.
        QTest::newRow("comma text: blanks end items, quotes keep them, extra items ignored")
            << QByteArray("[P]\na=1\nb=2\nc=3\nd=4\n0102=Master Station,Meter\n"
                          "0304=\"A \"\"x\"\"\" , B ,C\n")
            << QStringList{"P|1|1|00|-|0102=Master/Station 0304=A \"x\"/B"};
        // Dropped are a key of three digits, one with a letter outside hex, one of a single byte
        // and a value with one name. A lone comma counts as two empty names, so that pair stays
        // and prints as 0105=/.
        QTest::newRow("bad pairs are skipped")
            << QByteArray("[P]\na=1\nb=2\nc=3\nd=4\n010=A,B\n01G5=A,B\n01=A,B\n0105=Only\n"
                          "0105=,\n0607=C,D\n")
            << QStringList{"P|1|1|00|-|0105=/ 0607=C/D"};
        // A key that is too long is dropped and not cut, otherwise 010507 would turn up as 0105.
        QTest::newRow("hex keys of more than two bytes are skipped")
            << QByteArray("[P]\na=1\nb=2\nc=3\nd=4\n010507=A,B\n01050=A,B\n0607=C,D\n")
            << QStringList{"P|1|1|00|-|0607=C/D"};
        // The value of Decode is matched without regard to case. The character key keeps its case:
        // xy gives 7879.
        QTest::newRow("Decode after the header, never a pair")
            << QByteArray("[M]\nSender=1\nReceiver=1\nStartByte=01\nFormat=Ascii\n"
                          "ExtendedInfo=1\nLenghtType=Block\nLenghtPos=1\nCRCType=Word_LH\n"
                          "CRCStart=1\nDecode=modbusrtu\nxy=A,B\n")
            << QStringList{"M|1|1|01|Block,1,Word_LH,1,ModbusRTU|7879=A/B"};
        // The unknown value does not cost the section its place in the table. Only the decoder is
        // left unset.
        QTest::newRow("unknown Decode")
            << QByteArray("[M]\nSender=1\nReceiver=1\nStartByte=01\nFormat=HEX\nDecode=Foo\n"
                          "0101=A,A\n")
            << QStringList{"M|1|1|01|-|0101=A/A"};
        // $7FFFFFFF is 2147483647, the largest signed 32-bit value, and is still taken as given.
        QTest::newRow("integers beyond 32 bits give the default")
            << QByteArray("[P]\nSender=1\nReceiver=1\nStartByte=01\nFormat=HEX\n"
                          "ExtendedInfo=1\nLenghtType=Byte\nLenghtPos=4294967300\nCRCType=Sum8\n"
                          "CRCStart=$7FFFFFFF\n0101=A,B\n")
            << QStringList{"P|1|1|01|Byte,4,Sum8,2147483647|0101=A/B"};
        // The section has no pairs and is loaded all the same, hence the empty last field.
        QTest::newRow("type values are compared whole")
            << QByteArray("[P]\nSender=1\nReceiver=1\nStartByte=01\nFormat=HEX\n"
                          "ExtendedInfo=1\nLenghtType=' Block '\nLenghtPos=1\nCRCType=Sum8\n"
                          "CRCStart=1\n")
            << QStringList{"P|1|1|01|Block,1,Sum8,1|"};
        // Header values are looked up by name: a key found later still counts.
        QTest::newRow("ExtendedInfo after the pairs")
            << QByteArray("[P]\nSender=1\nReceiver=1\nStartByte=01\nFormat=HEX\n0102=A,B\n"
                          "0304=C,D\n0506=E,F\n0708=G,H\n090A=I,J\n0B0C=K,L\nExtendedInfo=1\n")
            << QStringList{"P|1|1|01|Word_HL,4,Word_HL,1|0B0C=K/L"};
        // The pair comes before Format and is still read as characters, so the format has to be
        // known before any pair key is decoded.
        QTest::newRow("Format after the pairs")
            << QByteArray("[P]\nSender=2\nReceiver=3\nStartByte=68\nx=1\nAB=Alpha,Beta\n"
                          "Format=Ascii\n")
            << QStringList{"P|2|3|68|-|4142=Alpha/Beta"};
        // Sender 0, Receiver 256 and the start byte 6G each reject their section. Sender=x is no
        // number and falls back to 1, so Good stays. The last section repeats that name in another
        // case and is dropped, otherwise a line with 69 would follow.
        QTest::newRow("bad sections are skipped")
            << QByteArray("[Zero]\nSender=0\nReceiver=3\nStartByte=68\nFormat=HEX\n0105=A,B\n"
                          "[Big]\nSender=2\nReceiver=256\nStartByte=68\nFormat=HEX\n0105=A,B\n"
                          "[NoHex]\nSender=2\nReceiver=3\nStartByte=6G\nFormat=HEX\n0105=A,B\n"
                          "[Good]\nSender=x\nReceiver=3\nStartByte=68\nFormat=HEX\n0105=A,B\n"
                          "[good]\nSender=2\nReceiver=3\nStartByte=69\nFormat=HEX\n0105=A,B\n")
            << QStringList{"Good|1|3|68|-|0105=A/B"};
        // Text before the first section is ignored, and the lone bracket does not end section P:
        // the keys after it still belong to P.
        QTest::newRow("garbage lines")
            << QByteArray("garbage\n\x01\x02\xff\n[P]\n===\nSender=2\n[\nReceiver=3\nStartByte=68\n"
                          "Format=HEX\nrubbish without equals\n0105=A,B\n")
            << QStringList{"P|2|3|68|-|0105=A/B"};
        // The e is written as \x65 because a hex escape takes in all hex digits that follow, so a
        // plain e after \xe8 would become part of it.
        QTest::newRow("Windows-1250 names")
            << QByteArray(
                   "[M\xec\xf8i\xe8\x65]\na=1\nb=2\nc=3\nd=4\n0102=\xe8\x9aidlo,\xd8\xedzen\xed\n")
            << QStringList{"Měřiče|1|1|00|-|0102=čšidlo/Řízení"};
        QTest::newRow("UTF-8 names")
            << QByteArray("[Měřiče]\na=1\nb=2\nc=3\nd=4\n0102=čidlo,Řízení\n")
            << QStringList{"Měřiče|1|1|00|-|0102=čidlo/Řízení"};
        // The byte C3 opens a two-byte UTF-8 sequence, but neither the bracket nor 0x28 can
        // continue it. In Windows-1250 it is the letter Ă.
        QTest::newRow("invalid UTF-8 is read as Windows-1250")
            << QByteArray("[P\xc3]\na=1\nb=2\nc=3\nd=4\n0102=\xc3\x28,B\n")
            << QStringList{"PĂ|1|1|00|-|0102=Ă(/B"};
        QTest::newRow("no sections") << QByteArray("Sender=2\n") << QStringList{};
    }
    void loadsSections()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);
        QCOMPARE(describe(loadText(content)), expected);
    }

    // CR, LF and CR LF end lines, also mixed and split across the pieces the file is read in.
    void acceptsEveryLineEnd_data()
    {
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::newRow("CR LF") << QByteArray("\r\n");
        QTest::newRow("LF") << QByteArray("\n");
        QTest::newRow("CR") << QByteArray("\r");
    }
    void acceptsEveryLineEnd()
    {
        QFETCH(QByteArray, lineEnd);
        QByteArray content = kTwoBuses;
        content.replace("\r\n", lineEnd);
        QCOMPARE(describe(loadText(content)), describe(loadText(kTwoBuses)));
        // A comment line ends where a CR LF is split between two pieces of 64 KiB.
        QByteArray padded = ";" + QByteArray(65534, 'x') + "\r\n" + content;
        // The semicolon and the 65534 fillers take offsets 0 to 65534, which leaves CR as the last
        // byte of the first 65536 and LF as the first byte of the next piece. This check fails if
        // the padding is changed and the split moves.
        QCOMPARE(padded.mid(65535, 2), QByteArray("\r\n"));
        QCOMPARE(describe(loadText(padded)), describe(loadText(kTwoBuses)));
        // FF FE is the little-endian byte order mark. The units below are copied in the byte order
        // of the machine, so the two agree on a little-endian one.
        QByteArray utf16 = "\xFF\xFE";
        const QString text = QString::fromLatin1(content);
        utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        QCOMPARE(describe(loadText(utf16)), describe(loadText(kTwoBuses)));
    }

    // Long names are cut, with one entry in the log for the file; a 10 MB pair key is no pair.
    void cutsLongNames()
    {
        QStringList logged;
        // The sink writes to a local list by reference, so the previous sink has to return before
        // this function ends.
        const auto previous =
            Diag::SetLogSink([&logged](LogKind, const QString& text) { logged << text; });
        const QByteArray huge(10 << 20, 'N');
        const ProtocolTable table = loadText(
            "[" + huge + "]\nSender=2\nReceiver=3\nStartByte=68\nFormat=HEX\n0105=" + huge + "," +
            huge + "\n0105" + huge + "=A,B\n[" + huge + "X]\na=1\n");
        // Restored ahead of the checks because a failing QCOMPARE returns at once and would leave
        // the sink pointing at a dead list.
        Diag::SetLogSink(previous);
        // The second section's name, cut, repeats the first's.
        QCOMPARE(table.size(), 1);
        // The names are all N up to the limit, and the X of the second section lies beyond it, so
        // both section names are equal once cut.
        const QString cut(Analysis::kMaxNameLength, u'N');
        QCOMPARE(table[0].name, cut);
        QCOMPARE(table[0].pairs.size(), 1);
        QCOMPARE(table[0].pairs[0].firstName, cut);
        QCOMPARE(table[0].pairs[0].secondName, cut);
        QCOMPARE(logged.size(), 1);
        QVERIFY2(logged[0].contains(QStringLiteral(": 3,")), qPrintable(logged[0]));
    }

    // Two pairs of the same names: each gives its own pattern.
    void pairsAreToldApartByTheirPlace()
    {
        const ProtocolTable table =
            loadText("[Bus]\nSender=2\nReceiver=3\nStartByte=68\nFormat=HEX\n0107=Master,Slave\n"
                     "0105=Master,Slave\n");
        // The arguments after the table are the protocol index and the pair index. Names could not
        // tell these two pairs apart.
        QCOMPARE(Analysis::FrameHeaderPattern(table, 0, 0, false), "680107");
        QCOMPARE(Analysis::FrameHeaderPattern(table, 0, 1, false), "680105");
        QCOMPARE(Analysis::FrameHeaderPattern(table, 0, 1, true), "680501");
        // There are two pairs and one protocol, so pair 2, protocol 1 and protocol -1 are all out
        // of range. They give an empty pattern.
        QCOMPARE(Analysis::FrameHeaderPattern(table, 0, 2, false), QString());
        QCOMPARE(Analysis::FrameHeaderPattern(table, 1, 0, false), QString());
        QCOMPARE(Analysis::FrameHeaderPattern(table, -1, 0, false), QString());
    }

    // The directory is new and nothing is written to it, so the path names no file.
    void missingFileGivesEmptyTable()
    {
        TempAppDir dir;
        QVERIFY(Analysis::LoadProtocolTable(dir.file(QStringLiteral("AddrPair.def"))).isEmpty());
    }

    void largeGarbageFileLoadsItsSections()
    {
        // 10 MB: one valid section, then many sections and lines of noise.
        QByteArray content = kTwoBuses;
        QByteArray noise;
        // Each noise section has its own number, so none is dropped as a repeat. Its two keys both
        // fall within the four header places, which leaves it without pairs.
        for (int i = 0; noise.size() < 10 << 20; ++i)
            noise += "[S" + QByteArray::number(i) + "]\nSender=\xff\xfe\n0105=x\nzz\n";
        content += noise;
        const ProtocolTable table = loadText(content);
        QCOMPARE(describe(table.mid(0, 3)), describe(loadText(kTwoBuses)));
        QVERIFY(table.size() > 3);
        for (const ProtocolDefinition& p : table.mid(3))
            QVERIFY(p.pairs.isEmpty());
    }

    void decodesAtCursor_data()
    {
        QTest::addColumn<QString>("bytes");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("expected"); // protocol/sender/receiver, empty for nothing

        QTest::newRow("request") << "680105" << 2 << "Bus A/Master/Meter5";
        QTest::newRow("reply") << "680501" << 2 << "Bus A/Meter5/Master";
        QTest::newRow("cursor not on the start byte") << "680105" << 3 << "";
        QTest::newRow("start byte later in the row") << "EE680105" << 3 << "Bus A/Master/Meter5";
        // Bus A reads 07 and 00 at positions 2 and 3 and has no such pair. Bus B reads 07 and 09
        // at positions 2 and 4.
        QTest::newRow("second protocol of the same start byte")
            << "68070009" << 2 << "Bus B/Panel/Pump";
        // Both directions fit 02 and 02. The expected order shows that the reversed reading wins.
        QTest::newRow("equal addresses") << "68020002" << 2 << "Bus B/Right/Left";
        // Bus A finds no pair for 02 and 03, and for Bus B the receiver position lies past the
        // last byte.
        QTest::newRow("start byte matches, no pair does") << "680203" << 2 << "";
        QTest::newRow("address past the row's last byte") << "6801" << 2 << "";
        // Column 41 is the last of the row, and the addresses are not looked for in a following
        // one.
        QTest::newRow("header at the row end") << filler(39) + "68" << 41 << "";
        QTest::newRow("Sender on the start byte, character keys")
            << "4142" << 2 << "Text/Alpha/Beta";
        // A reply would carry 42 in the first place, where the start byte 41 is required, so no
        // reply can be recognised.
        QTest::newRow("character keys, reversed") << "4241" << 2 << "";
        QTest::newRow("empty cell") << "68" << 3 << "";
    }
    void decodesAtCursor()
    {
        QFETCH(QString, bytes);
        QFETCH(int, column);
        QFETCH(QString, expected);
        // The result is followed through its protocol pointer below, so the table is kept in a
        // local that outlives it.
        const ProtocolTable table = loadText(kTwoBuses);
        const auto decoded = Analysis::DecodeAtCursor(table, rowOf(bytes), column);
        QCOMPARE(decoded
                     ? decoded->protocol->name + u'/' + decoded->sender + u'/' + decoded->receiver
                     : QString(),
                 expected);
    }

    void frameHeaderPattern_data()
    {
        QTest::addColumn<int>("sender");
        QTest::addColumn<int>("receiver");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<QString>("pattern");

        QTest::newRow("2/3 request") << 2 << 3 << false << "680105";
        QTest::newRow("2/3 reply") << 2 << 3 << true << "680501";
        // Position 3 belongs to neither address and becomes a wildcard byte.
        QTest::newRow("2/4 gap") << 2 << 4 << false << "6801??05";
        // The address replaces the start byte when both have position 1, so 68 does not appear.
        QTest::newRow("sender on the start byte") << 1 << 3 << false << "01??05";
        // The receiver is placed last and overwrites the sender: 68 01 becomes 68 05.
        QTest::newRow("receiver over sender") << 2 << 2 << false << "6805";
    }
    void frameHeaderPattern()
    {
        QFETCH(int, sender);
        QFETCH(int, receiver);
        QFETCH(bool, reversed);
        QFETCH(QString, pattern);
        ProtocolDefinition p;
        p.Sender = quint8(sender);
        p.Receiver = quint8(receiver);
        p.StartByte = 0x68;
        // The names stay empty because the pattern is made from the address bytes alone.
        QCOMPARE(Analysis::FrameHeaderPattern(p, StationPair{1, 5, {}, {}}, reversed), pattern);
    }
};

QTEST_GUILESS_MAIN(TestProtocolTable)
#include "tst_protocoltable.moc"
