/*
 * Tests of the list of frames found by scanning a whole capture. A test writes stamped blocks into
 * a fixture, wraps the store (or a data file saved from it) in a row source, and lets the list
 * scan those rows with a table of four protocols. The scan has to come first: lines, counts,
 * contents and filters all work on the frames it found. Most comparisons use the CSV text of a
 * frame, which covers place, length, names, verdict and reply time at once.
 */
#include "analysis/core/FrameList.h"
#include "capture/core/DataFiles.h"

#include "CaptureFixture.h"

// Qt
#include <QBuffer>
#include <QtTest>

namespace {

// The order of sections and pairs matters to filtersFrames, which selects by index: Modbus is 0
// and Bus A is 1; within Bus A, 0105 is pair 0 and 0107 is pair 1. The second Bus A name holds a
// semicolon on purpose, to test quoting in CSV.
const QByteArray kDefinitions =
    "[Modbus]\nSender=1\nReceiver=1\nStartByte=01\nFormat=HEX\nExtendedInfo=1\n"
    "LenghtType=Block\nLenghtPos=1\nCRCType=Word_LH\nCRCStart=1\nDecode=ModbusRTU\n"
    "0101=Stanice_1,Stanice_1\n"
    "[Bus A]\nSender=2\nReceiver=3\nStartByte=68\nFormat=HEX\nExtendedInfo=1\n"
    "LenghtType=Byte\nLenghtPos=4\nCRCType=Sum8\nCRCStart=2\n0105=Master,\"Měřič; 5\"\n"
    "0107=Master,Meter7\n"
    "[Sums]\nSender=1\nReceiver=1\nStartByte=02\nFormat=HEX\nExtendedInfo=1\n"
    "LenghtType=Block\nLenghtPos=1\nCRCType=Sum8\nCRCStart=2\n0202=Two,Two\n"
    "[Plain]\nSender=2\nReceiver=3\nStartByte=7E\nFormat=HEX\n0A0B=Left,Right\n";

ProtocolTable definitions()
{
    return ProtocolTableOf(kDefinitions);
}

// Blocks as "R 10:00:00.000 hex" (direction, stamp, bytes).
void capture(CaptureFixture& f, const QStringList& blocks)
{
    // A block needs exactly these three parts with single spaces between them. Hex digits written
    // with spaces would be cut off after the first group.
    for (const QString& b : blocks) {
        const QStringList parts = b.split(u' ');
        // Set ahead of block(), so that the block gets this stamp.
        f.time = QTime::fromString(parts[1], QStringLiteral("hh:mm:ss.zzz"));
        f.block(parts[2], parts[0][0].toLatin1());
    }
}

QStringList lines(const Analysis::FrameList& list)
{
    QStringList out;
    for (const ListedFrame& frame : list.frames())
        out << list.csvLine(frame);
    return out;
}

// Both use address 01 and function 03. The request is 8 bytes; the reply has a byte count of 2, so
// it is 3 + 2 + 2 = 7 bytes with its CRC.
const QString kRequest = QStringLiteral("01030000000AC5CD");
const QString kReply = QStringLiteral("0103020064B9AF");

} // namespace

class TestFrameList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Fields of an expected line: time, direction, row, byte within the row, length, protocol,
    // sender, receiver, check, and milliseconds to the reply. An empty length means none could be
    // told, an empty last field that no reply was found. Unlike the columns in the frame check
    // tests, the byte counts from 0.
    void listsFrames_data()
    {
        QTest::addColumn<QStringList>("blocks");
        QTest::addColumn<QStringList>("expected"); // lines as --frames prints them

        // The second frame starts at byte 8, where the first ended. Both share one direction and
        // both addresses are the same station, so nothing marks the second as a reply.
        QTest::newRow("request and reply in one block: two frames, both OK")
            << QStringList{"R 10:00:00.000 " + kRequest + kReply}
            << QStringList{"10:00:00.000;R;0;0;8;Modbus;Stanice_1;Stanice_1;OK;",
                           "10:00:00.000;R;0;8;7;Modbus;Stanice_1;Stanice_1;OK;"};
        QTest::newRow("reply in a block of the other direction")
            << QStringList{"S 10:00:00.000 " + kRequest, "R 10:00:00.120 " + kReply}
            << QStringList{"10:00:00.000;S;0;0;8;Modbus;Stanice_1;Stanice_1;OK;120",
                           "10:00:00.120;R;1;0;7;Modbus;Stanice_1;Stanice_1;OK;"};
        // The spare 00 is counted into the damaged frame, 7 + 1 = 8 bytes. A damaged reply still
        // gives the request its time, 50 ms.
        QTest::newRow("damaged reply runs to its block's end")
            << QStringList{"S 10:00:00.000 " + kRequest, "R 10:00:00.050 0103020064B9AE00"}
            << QStringList{"10:00:00.000;S;0;0;8;Modbus;Stanice_1;Stanice_1;OK;50",
                           "10:00:00.050;R;1;0;8;Modbus;Stanice_1;Stanice_1;Chyba;"};
        // The reply at .030 and the request at .500 differ in direction too, so direction alone
        // does not make a reply: a frame that already answers a request is not taken as a request
        // itself.
        QTest::newRow("polling: a reply is not answered by the next request")
            << QStringList{"S 10:00:00.000 " + kRequest, "R 10:00:00.030 " + kReply,
                           "S 10:00:00.500 " + kRequest, "R 10:00:00.540 " + kReply}
            << QStringList{"10:00:00.000;S;0;0;8;Modbus;Stanice_1;Stanice_1;OK;30",
                           "10:00:00.030;R;1;0;7;Modbus;Stanice_1;Stanice_1;OK;",
                           "10:00:00.500;S;2;0;8;Modbus;Stanice_1;Stanice_1;OK;40",
                           "10:00:00.540;R;3;0;7;Modbus;Stanice_1;Stanice_1;OK;"};
        QTest::newRow("same direction: no reply")
            << QStringList{"R 10:00:00.000 " + kRequest, "R 10:00:00.100 " + kRequest}
            << QStringList{"10:00:00.000;R;0;0;8;Modbus;Stanice_1;Stanice_1;OK;",
                           "10:00:00.100;R;1;0;8;Modbus;Stanice_1;Stanice_1;OK;"};
        // Times of day alone would give a negative difference, so the day is wrapped: 100 ms to
        // midnight plus 100 ms after it is 200.
        QTest::newRow("reply after midnight")
            << QStringList{"S 23:59:59.900 " + kRequest, "R 00:00:00.100 " + kReply}
            << QStringList{"23:59:59.900;S;0;0;8;Modbus;Stanice_1;Stanice_1;OK;200",
                           "00:00:00.100;R;1;0;7;Modbus;Stanice_1;Stanice_1;OK;"};
        // Byte 4 is 01, a Modbus start byte. The scan goes on behind a complete frame, so bytes
        // inside it begin no second one.
        QTest::newRow("data byte equal to the address inside a frame")
            << QStringList{"R 10:00:00.000 01030200017984"}
            << QStringList{"10:00:00.000;R;0;0;7;Modbus;Stanice_1;Stanice_1;OK;"};
        QTest::newRow("bytes that begin no frame are passed over")
            << QStringList{"R 10:00:00.000 EEEE" + kRequest + "EE"}
            << QStringList{"10:00:00.000;R;0;2;8;Modbus;Stanice_1;Stanice_1;OK;"};
        // 01 03 28, 40 bytes of 11, CRC: 45 bytes over two rows, then the reply in row 1.
        QTest::newRow("frames spanning rows")
            << QStringList{"R 10:00:00.000 010328" + filler(40, "11") + "6C7C" + kReply}
            << QStringList{"10:00:00.000;R;0;0;45;Modbus;Stanice_1;Stanice_1;OK;",
                           "10:00:00.000;R;1;5;7;Modbus;Stanice_1;Stanice_1;OK;"};
        // The pair is defined as 01 05 and also matches as 05 01, with the names swapped. Swapped
        // addresses mark a reply even in the same direction, hence the 300 ms. The sum does not
        // depend on order, so 3A fits both frames.
        QTest::newRow("pair in both directions, names quoted in CSV")
            << QStringList{"R 10:00:01.000 68010503AABBCC3A", "R 10:00:01.300 68050103AABBCC3A"}
            << QStringList{"10:00:01.000;R;0;0;8;Bus A;Master;\"Měřič; 5\";OK;300",
                           "10:00:01.300;R;1;0;8;Bus A;\"Měřič; 5\";Master;OK;"};
        // The start byte is the last byte of row 0 and both addresses lie in row 1, so the header
        // must be read across the row end. The frame is listed at its start, row 0, byte 39.
        QTest::newRow("header across a row end")
            << QStringList{"R 10:00:00.000 " + filler(39) + "68010503AABBCC3A"}
            << QStringList{"10:00:00.000;R;0;39;8;Bus A;Master;\"Měřič; 5\";OK;"};
        // Byte 4 says 9, so the frame would take 4 + 9 + 1 = 14 bytes. That length is listed
        // although the block holds 8, and the next block is scanned from its own first byte.
        QTest::newRow("length beyond the block")
            << QStringList{"R 10:00:00.000 68010509AABBCC3A", "R 10:00:00.010 " + kRequest}
            << QStringList{"10:00:00.000;R;0;0;14;Bus A;Master;\"Měřič; 5\";Neznámé;",
                           "10:00:00.010;R;1;0;8;Modbus;Stanice_1;Stanice_1;OK;"};
        // One position in 256 gives a one-byte sum that matches by chance: 02 11 11 is taken
        // for a whole frame.
        QTest::newRow("sum type with a false match")
            << QStringList{"R 10:00:00.000 0211113364"}
            << QStringList{"10:00:00.000;R;0;0;3;Sums;Two;Two;OK;"};
        // With no length known, the scan can pass over just the three header bytes, so the second
        // header at byte 3 is found.
        QTest::newRow("protocol without a frame check: the scan goes on after the header")
            << QStringList{"S 10:00:00.000 7E0A0B7E0B0A"}
            << QStringList{"10:00:00.000;S;0;0;;Plain;Left;Right;Neznámé;",
                           "10:00:00.000;S;0;3;;Plain;Right;Left;Neznámé;"};
        // No blocks must give no lines, and the scan has to end all the same.
        QTest::newRow("empty capture") << QStringList{} << QStringList{};
    }
    void listsFrames()
    {
        QFETCH(QStringList, blocks);
        QFETCH(QStringList, expected);
        const ProtocolTable table = definitions();
        CaptureFixture f;
        capture(f, blocks);
        const StoreRows rows(f.store);
        Analysis::FrameList list(table, rows);
        list.scanAll();
        QCOMPARE(lines(list), expected);
    }

    // A frame without a length field in a block longer than the frame limit, with no checksum
    // matching within the limit, takes the rest of its block; the next block is scanned again.
    void longBlockWithoutAMatch()
    {
        const ProtocolTable table = definitions();
        CaptureFixture f;
        // 1 + 69999 = 70000 bytes fill 1750 rows of 40, so the next block starts at row 1750. The
        // length stays empty: no end was found within the limit.
        capture(f, {"R 10:00:00.000 01" + filler(69999), "R 10:00:01.000 " + kRequest});
        const StoreRows rows(f.store);
        Analysis::FrameList list(table, rows);
        list.scanAll();
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(lines(list),
                 (QStringList{"10:00:00.000;R;0;0;;Modbus;Stanice_1;Stanice_1;Neznámé;",
                              "10:00:01.000;R;1750;0;8;Modbus;Stanice_1;Stanice_1;OK;"}));
    }

    // A block of megabytes, frames back to back: the bytes scanned are dropped as the scan goes
    // on, and every frame keeps its place.
    void longBlockOfFrames()
    {
        const ProtocolTable table = definitions();
        CaptureFixture f;
        constexpr int kFrames = 300000; // 2.4 MB
        f.block(kRequest.repeated(kFrames));
        const StoreRows rows(f.store);
        Analysis::FrameList list(table, rows);
        list.scanAll();
        QCOMPARE(list.frames().size(), size_t(kFrames));
        // 131072 frames of 8 bytes are exactly 1 MiB, so the two middle values are the frames on
        // either side of that offset. The others are both ends of the list.
        for (const int k : {0, 1, 131071, 131072, kFrames - 1}) {
            const ListedFrame& frame = list.frames()[size_t(k)];
            // Five frames of 8 bytes fill a row, so frame 7 starts at byte 56: row 1, byte 16. An
            // offset lost when scanned bytes are dropped would show here.
            QCOMPARE(frame.row, qint64(8) * k / 40);
            QCOMPARE(int(frame.column), 8 * k % 40);
            QCOMPARE(frame.length, 8);
            QCOMPARE(frame.check, FrameCheckResult::Ok);
        }
    }

    // Scanned in steps, the list grows chunk by chunk and ends as scanned at once; counts of
    // frames and errors follow it.
    void scansInSteps()
    {
        const ProtocolTable table = definitions();
        CaptureFixture f;
        const qint64 blocks = 3 * Analysis::FrameList::kChunkRows;
        // Each block has 7 bytes and so takes one row, which makes rows, blocks and frames equal
        // in number. Every hundredth one, from block 0 on, has a wrong last CRC byte.
        for (qint64 i = 0; i < blocks; ++i)
            f.block(i % 100 == 0 ? QStringLiteral("0103020064B9AE") : kReply);
        const StoreRows rows(f.store);
        Analysis::FrameList whole(table, rows);
        whole.scanAll();
        Analysis::FrameList steps(table, rows);
        QList<qint64> progress;
        // scan() returns true once the end is reached, so the body runs only after steps that
        // leave rows to scan.
        while (!steps.scan(Analysis::FrameList::kChunkRows))
            progress << steps.rowsScanned();
        // Two entries for three chunks: the third call reaches row 12288 and ends the loop. The
        // fixed numbers also tie the test to a chunk of 4096 rows.
        QCOMPARE(progress, (QList<qint64>{4096, 8192}));
        QCOMPARE(lines(steps), lines(whole));
        QCOMPARE(qint64(steps.frames().size()), blocks);
        // Rounds up, as block 0 is damaged: (12288 + 99) / 100 = 123.
        QCOMPARE(steps.errors(), (blocks + 99) / 100);
    }

    // A data file is listed where it lies, as the store it was saved from.
    void listsADataFile()
    {
        const ProtocolTable table = definitions();
        CaptureFixture f;
        capture(f, {"S 10:00:00.000 " + kRequest, "R 10:00:00.040 " + kReply});
        const QString path = f.dir.file(QStringLiteral("saved.SSC"));
        SaveStoreTo(f.store, path);
        // The rows are read from the open file itself; it is not loaded back into a store.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const FileRows fileRows(file);
        Analysis::FrameList fromFile(table, fileRows);
        fromFile.scanAll();
        const StoreRows storeRows(f.store);
        Analysis::FrameList fromStore(table, storeRows);
        fromStore.scanAll();
        QCOMPARE(lines(fromFile), lines(fromStore));
        // Two empty lists would also compare equal, so the count is checked on its own.
        QCOMPARE(fromFile.frames().size(), size_t(2));
    }

    // The content of a reply depends on the frame ahead of it. A Modbus reply carries no register
    // address, so the 107 (00 6B) listed for frame 1 has to come from the request in frame 0. Its
    // values are 02 2B = 555, 00 00 = 0 and 00 64 = 100.
    void decodesModbusContent()
    {
        const ProtocolTable table = definitions();
        CaptureFixture f;
        capture(f, {"S 10:00:00.000 0103006B00037417", "R 10:00:00.040 010306022B00000064057A",
                    "R 10:00:00.090 68010503AABBCC3A"});
        const StoreRows rows(f.store);
        Analysis::FrameList list(table, rows);
        list.scanAll();
        QCOMPARE(list.content(0), "03 Read Holding Registers, dotaz: adresa 107, počet 3");
        QCOMPARE(list.content(1),
                 "03 Read Holding Registers, odpověď: adresa 107, počet 3, hodnoty 555 0 100");
        // Bus A has no Decode line, so its content is empty while its raw bytes can still be had.
        QCOMPARE(list.content(2), QString()); // no decoder
        QCOMPARE(list.frameBytes(2), QByteArray::fromHex("68010503AABBCC3A"));
    }

    // The indexes follow the order in kDefinitions, and -1 leaves a field open. shown holds the
    // positions of accepted frames in the whole list.
    void filtersFrames_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<int>("pair");
        QTest::addColumn<int>("check"); // -1: any
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("all") << -1 << -1 << -1 << QList<int>{0, 1, 2, 3};
        QTest::newRow("protocol") << 1 << -1 << -1 << QList<int>{1, 2, 3};
        // A pair index counts within its protocol, so both are given: protocol 1, pair 1 is 0107,
        // which is frame 3.
        QTest::newRow("pair") << 1 << 1 << -1 << QList<int>{3};
        // Frame 2 ends in 3B where the sum gives 3A.
        QTest::newRow("errors") << -1 << -1 << int(FrameCheckResult::Damaged) << QList<int>{2};
        // The one damaged frame belongs to protocol 1, so conditions that each match some frame
        // can still select none: they must hold together.
        QTest::newRow("errors of a protocol")
            << 0 << -1 << int(FrameCheckResult::Damaged) << QList<int>{};
    }
    void filtersFrames()
    {
        QFETCH(int, protocol);
        QFETCH(int, pair);
        QFETCH(int, check);
        QFETCH(QList<int>, shown);
        const ProtocolTable table = definitions();
        CaptureFixture f;
        capture(f, {"R 10:00:00.000 " + kRequest, "R 10:00:00.100 68010503AABBCC3A",
                    "R 10:00:00.200 68010503AABBCC3B", "R 10:00:00.300 68010703AABBCC3C"});
        const StoreRows rows(f.store);
        Analysis::FrameList list(table, rows);
        list.scanAll();
        FrameFilter filter{protocol, pair, {}};
        // The check stays unset for -1, which accepts any verdict; casting -1 to the enum would
        // ask for a value no frame has.
        if (check >= 0)
            filter.check = FrameCheckResult(check);
        QList<int> accepted;
        for (size_t i = 0; i < list.frames().size(); ++i) {
            if (filter.accepts(list.frames()[i]))
                accepted << int(i);
        }
        QCOMPARE(accepted, shown);
    }
};

// No GUI is started. The .moc include below belongs after the class, which declares Q_OBJECT in
// this .cpp.
QTEST_GUILESS_MAIN(TestFrameList)
#include "tst_framelist.moc"
