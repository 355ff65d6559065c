#include "base/core/MonotonicClock.h"
#include "port/PortFixture.h"
#include "port/device/PortDevice.h"

#include "support/PtyPair.h"

// Qt
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
// std
#include <atomic>
#include <chrono>
#include <thread>
// POSIX
#include <csignal>

namespace {

// The records of a file of 270-byte rows.
QList<CaptureRecord> recordsIn(const QString& path)
{
    QList<CaptureRecord> records;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return records;
    CaptureRecord record;
    while (file.read(reinterpret_cast<char*>(&record), kRecordSize) == kRecordSize)
        records.append(record);
    return records;
}

// The blocks of records, up to the first record that is no capture row.
QList<StoredBlock> blocksIn(const QList<CaptureRecord>& records)
{
    QList<StoredBlock> blocks;
    for (const CaptureRecord& record : records) {
        const QStringList fields = record.fields();
        if (fields.isEmpty())
            break;
        addRow(blocks, fields);
    }
    return blocks;
}

QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 131 + i / 251);
    return bytes;
}

qint64 rowsOf(const QList<StoredBlock>& blocks)
{
    qint64 rows = 0;
    for (const StoredBlock& b : blocks)
        rows += (b.second.size() + kBytesPerRow - 1) / kBytesPerRow;
    return rows;
}

} // namespace

class TestLiveCapture : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (!PtyPair().isValid())
            QSKIP("No pseudo-terminals on this system");
    }

    // A system port reads on a thread of its own: bytes that arrive while the interface thread
    // handles nothing carry the moment they arrived.
    void arrivalIsStampedWhileTheInterfaceThreadIsBusy()
    {
        PtyPair pty;
        PortDevice device;
        LineSettings line;
        line.port = pty.path();
        device.setLineSettings(line);
        QVERIFY(device.open());
        QSignalSpy announced(&device, &SerialDevice::rxChar);
        const qint64 written = MonotonicMs();
        QVERIFY(pty.write("ping"));
        QThread::msleep(300); // busy: no event is handled
        QVERIFY(device.inputWaiting());
        QTRY_VERIFY(!announced.isEmpty());
        const QList<ReceivedBytes> parts = device.readStamped(100);
        QByteArray bytes;
        for (const ReceivedBytes& part : parts) {
            bytes += part.bytes;
            QVERIFY2(part.arrivedMs >= written && part.arrivedMs - written < 100,
                     qPrintable(QString::number(part.arrivedMs - written)));
        }
        QCOMPARE(bytes, QByteArray("ping"));
        QVERIFY(!device.inputWaiting());
    }

    // Whatever delays the interface thread, frames further apart than the receive timeout are
    // blocks of their own: here every appended block blocks the thread.
    void framesStayApartWhileTheWindowIsBusy_data()
    {
        QTest::addColumn<int>("periodMs");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("busyMs");
        // Each thread blocked long enough to merge the frames when they were stamped on the
        // interface thread (more than twice the gap beyond the timeout); the gap beyond the
        // timeout leaves room for the reader thread's scheduling on a loaded machine.
        QTest::newRow("50 ms frames, 20 ms timeout, 70 ms busy") << 50 << 20 << 70;
        QTest::newRow("25 ms frames, 2 ms timeout, 50 ms busy") << 25 << 2 << 50;
    }
    void framesStayApartWhileTheWindowIsBusy()
    {
        QFETCH(int, periodMs);
        QFETCH(int, timeoutMs);
        QFETCH(int, busyMs);
        PtyPair pty;
        PortFixture<PortDevice> port(pty.path());
        port.pipeline.setReceiveTimeout(timeoutMs);
        QVERIFY(port.control.OpenPort());
        connect(&port.pipeline, &CapturePipeline::blockAppended, this,
                [busyMs] { QThread::msleep(busyMs); });
        constexpr int kFrames = 30;
        QList<StoredBlock> frames;
        for (int i = 0; i < kFrames; ++i)
            frames.append(StoredBlock('R', QByteArray("frame") + char('A' + i % 26) + "\r\n"));
        std::atomic<bool> written = false;
        std::thread device([&] {
            // At least the period between two frames, however late the thread runs.
            for (const StoredBlock& frame : frames) {
                pty.write(frame.second);
                std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
            }
            written = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(written && port.pipeline.idle(), 20000);
        device.join();
        QCOMPARE(storedBlocks(port.store), frames);
    }

    // Forwarding from a fast side to a slow one: reading the fast side waits while the slow
    // side has too much to take, both ports stay open and every byte arrives in order.
    void aSlowerPortHoldsTheFasterOneBack()
    {
        PtyPair fast;
        PtyPair slow;
        PortDevice second;
        PortFixture<PortDevice> port(fast.path());
        port.control.setSecondDevice(&second);
        port.control.setSecondPort(slow.path(), true);
        QVERIFY(port.control.OpenPort());
        // More than the program ever held for a slow port before giving it up.
        const QByteArray bytes = pattern(20 << 20);
        std::thread writer([&] { fast.write(bytes); });
        QByteArray arrived;
        std::atomic<bool> done = false;
        std::thread reader([&] {
            arrived.reserve(bytes.size());
            while (arrived.size() < bytes.size()) {
                const QByteArray piece = slow.read(16384, 5000);
                if (piece.isEmpty())
                    break;
                arrived += piece;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 120000);
        reader.join();
        // A writer left waiting means bytes were lost: the port is closed so that it ends.
        if (arrived.size() != bytes.size())
            port.control.ClosePort();
        writer.join();
        QCOMPARE(arrived.size(), bytes.size());
        QVERIFY(arrived == bytes);
        QVERIFY(port.device.isOpen() && second.isOpen());
        QVERIFY(port.dialogs.asked.isEmpty());
        QTRY_VERIFY(port.pipeline.idle());
        QByteArray captured;
        for (const StoredBlock& block : storedBlocks(port.store)) {
            QCOMPARE(block.first, 'R');
            captured += block.second;
        }
        QVERIFY(captured == bytes);
    }

    // Killed while a long block is being gathered, the recording holds every completed block
    // and nothing of the one gathered; the store's rows written ahead follow a record that is
    // no row, so they never read as a block.
    void killedWhileABlockIsGatheredLeavesEveryCompletedBlock()
    {
        PtyPair pty;
        QTemporaryDir dir;
        const QString recording = dir.filePath(QStringLiteral("rec.SSC"));
        const QString store = dir.filePath(QStringLiteral("$DATA$.TMP"));
        QProcess child;
        child.start(QStringLiteral(CAPTURE_CHILD), {pty.path(), recording, dir.path()});
        QVERIFY(child.waitForReadyRead(20000));
        QCOMPARE(child.readLine().trimmed(), QByteArray("ready"));

        const QList<StoredBlock> completed{
            {'R', "first"}, {'R', pattern(100)}, {'R', pattern(4000).mid(7)}};
        QList<StoredBlock> sent;
        for (const StoredBlock& block : completed) {
            QVERIFY(pty.write(block.second));
            sent.append(block);
            QTRY_COMPARE(QFileInfo(recording).size(), rowsOf(sent) * kRecordSize);
        }
        // A long block whose line is never quiet: rows are written ahead into the store.
        QVERIFY(pty.write(pattern(1 << 20)));
        QElapsedTimer waited;
        waited.start();
        const qint64 ahead = (rowsOf(sent) + 2000) * kRecordSize;
        while (QFileInfo(store).size() < ahead && waited.elapsed() < 20000) {
            QVERIFY(pty.write("z"));
            QThread::msleep(5);
        }
        QVERIFY(QFileInfo(store).size() >= ahead);
        ::kill(pid_t(child.processId()), SIGKILL);
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QList<CaptureRecord> recorded = recordsIn(recording);
        QCOMPARE(qint64(recorded.size()), rowsOf(completed));
        for (const CaptureRecord& record : recorded)
            QCOMPARE(record.fields().size(), kViewColumns);
        QCOMPARE(blocksIn(recorded), completed);
        const QList<CaptureRecord> stored = recordsIn(store);
        QCOMPARE(blocksIn(stored), completed);
        QVERIFY(stored.at(rowsOf(completed)).fields().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLiveCapture)
#include "tst_livecapture.moc"
