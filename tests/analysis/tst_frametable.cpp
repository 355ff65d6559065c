/*
 * Feeds FrameTableModel with captures built by CaptureFixture and checks what a table view or the
 * CSV export would get from it. A test builds the protocol table and the store first, then the
 * model over both, and calls scan() until the wanted rows are read; cells, counts and byte
 * positions are read after that. QAbstractItemModelTester watches the model's signals during the
 * scan and the filter changes, so a wrong row insertion fails the test even where no cell is
 * compared. A change to the store after the scan makes the list out of date, which current()
 * reports.
 */
#include "analysis/core/FrameTableModel.h"

#include "CaptureFixture.h"

// Qt
#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// In Bus A, byte 4 counts the data bytes and Sum8 adds up from byte 2. For 68 01 05 03 AA BB CC
// the sum is 01+05+03+AA+BB+CC = 23A hex, so the check byte is 3A.
const QByteArray kDefinitions =
    "[Modbus]\nSender=1\nReceiver=1\nStartByte=01\nFormat=HEX\nExtendedInfo=1\n"
    "LenghtType=Block\nLenghtPos=1\nCRCType=Word_LH\nCRCStart=1\nDecode=ModbusRTU\n"
    "0101=Stanice_1,Stanice_1\n"
    "[Bus A]\nSender=2\nReceiver=3\nStartByte=68\nFormat=HEX\nExtendedInfo=1\n"
    "LenghtType=Byte\nLenghtPos=4\nCRCType=Sum8\nCRCStart=2\n0105=Master,Meter5\n";

ProtocolTable definitions()
{
    return ProtocolTableOf(kDefinitions);
}

// Reads a cell as the view shows it. A missing value comes back as an empty string, which the
// reply column tests rely on.
QString cell(const FrameTableModel& model, int row, int column)
{
    return model.data(model.index(row, column), Qt::DisplayRole).toString();
}

} // namespace

class TestFrameTable : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Rows come in as the capture is scanned in steps; the model stays consistent throughout
    // (QAbstractItemModelTester), and a request's reply time appears when its reply is found.
    void growsWhileScanned()
    {
        const ProtocolTable table = definitions();
        CaptureFixture f;
        // One row more than a step reads, so the first scan() must return false and the second
        // true.
        const qint64 rows = Analysis::FrameList::kChunkRows + 1;
        for (qint64 i = 0; i < rows; ++i) {
            // Blocks are 10 ms apart, which is the reply time expected below. Even rows are
            // requests and odd rows are replies.
            f.time = QTime(10, 0, 0).addMSecs(int(10 * i));
            f.block(i % 2 == 0 ? QStringLiteral("01030000000AC5CD")
                               : QStringLiteral("0103020064B9AF"),
                    i % 2 == 0 ? 'S' : 'R');
        }
        FrameTableModel model(table, f.store);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Attached before the first step, so a dataChanged from either step counts.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QVERIFY(!model.scan(Analysis::FrameList::kChunkRows));
        // The last frame of the first step waits for the frame after it.
        QCOMPARE(model.rowCount(), int(Analysis::FrameList::kChunkRows));
        // Row 4094 is even, a request, and its reply in row 4095 came 10 ms later. The row numbers
        // here assume a step of 4096 rows.
        QCOMPARE(cell(model, 4094, FrameTableModel::ReplyColumn), "10");
        QCOMPARE(cell(model, 4095, FrameTableModel::ReplyColumn), QString());
        QVERIFY(model.scan(Analysis::FrameList::kChunkRows));
        QCOMPARE(model.rowCount(), int(rows));
        QCOMPARE(cell(model, 4095, FrameTableModel::ReplyColumn), QString()); // a reply's
        QCOMPARE(cell(model, 4096, FrameTableModel::ReplyColumn), QString()); // none after it
        QVERIFY(!changed.isEmpty());
        // A stored row and a view column. Byte 0 of a row stands in view column 2.
        QCOMPARE(model.firstByte(3), (std::pair<qint64, int>{3, 2}));
        QCOMPARE(cell(model, 0, FrameTableModel::ContentColumn),
                 "03 Read Holding Registers, dotaz: adresa 0, počet 10");
        // The reply carries a byte count and the value 0064 hex, which is 100, but no address. The
        // address 0 comes from the request before it.
        QCOMPARE(cell(model, 1, FrameTableModel::ContentColumn),
                 "03 Read Holding Registers, odpověď: adresa 0, počet 1, hodnoty 100");
        QVERIFY(model.current());
        f.block(QStringLiteral("EE"));
        QVERIFY(!model.current());
    }

    // The filter shows a part of the list, counted; the CSV holds what is shown, in the
    // format of --frames.
    void filtersAndWritesCsv()
    {
        const ProtocolTable table = definitions();
        CaptureFixture f;
        // In order: a good Modbus frame, a good Bus A frame, a Bus A frame with 3B where the sum
        // is 3A, and a Modbus frame with a broken CRC behind one stray byte.
        f.blocks(
            {"01030000000AC5CD", "68010503AABBCC3A", "68050103AABBCC3B", "EE01030000000AC5CE"});
        FrameTableModel model(table, f.store);
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.scan(100);
        QCOMPARE(model.shownFrames(), 4);
        QCOMPARE(model.shownErrors(), 2);
        QCOMPARE(
            model.data(model.index(2, FrameTableModel::CheckColumn), FrameTableModel::CheckRole)
                .toInt(),
            int(FrameCheckResult::Damaged));
        // Protocols count from 0 in the order of the definitions, so 1 is Bus A; -1 leaves a
        // criterion open.
        model.setFilter(FrameFilter{1, -1, {}});
        QCOMPARE(model.rowCount(), 2);
        // This frame has 05 as sender and 01 as receiver. The pair 0105 serves both directions,
        // with the names swapped.
        QCOMPARE(cell(model, 1, FrameTableModel::SenderColumn), "Meter5");
        QCOMPARE(model.shownErrors(), 1);
        QCOMPARE(model.allFrames(), 4);
        QCOMPARE(model.allErrors(), 2);
        model.setFilter(FrameFilter{-1, -1, FrameCheckResult::Damaged});
        // Row numbers refer to the filtered list. Its row 1 is the fourth frame, in stored row 3,
        // and byte 1 stands in view column 3.
        QCOMPARE(model.firstByte(1), (std::pair<qint64, int>{3, 3}));
        QBuffer csv;
        csv.open(QIODevice::WriteOnly);
        model.writeCsv(csv, QStringLiteral("frames.csv"));
        QCOMPARE(QString::fromUtf8(csv.data()).split(u'\n'),
                 (QStringList{"time;dir;row;column;length;protocol;sender;receiver;check;reply_ms",
                              "10:00:00.000;R;2;0;8;Bus A;Meter5;Master;Chyba;",
                              "10:00:00.000;R;3;1;8;Modbus;Stanice_1;Stanice_1;Chyba;", ""}));
    }
};

QTEST_GUILESS_MAIN(TestFrameTable)
#include "tst_frametable.moc"
