#include "base/core/MonotonicClock.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "capture/core/Recording.h"

#include "support/TempAppDir.h"

// Qt
#include <QFileInfo>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A moment and what happens then: bytes received, or (no bytes) the receive timeout expires.
using Step = QPair<int, QByteArray>;
// A stored block: its time stamp text and its bytes.
using Block = QPair<QString, QByteArray>;

QString stampAt(int ms)
{
    return QStringLiteral("R-") + QTime(0, 0).addMSecs(ms).toString(QStringLiteral("HH:mm:ss.zzz"));
}

QList<Block> blocksOf(const CaptureStore& store)
{
    QList<Block> blocks;
    for (qint64 r = 0; r < store.rowCount(); ++r) {
        const QStringList fields = store.read(r).fields();
        if (!fields.first().isEmpty())
            blocks.append(Block(fields.first(), QByteArray()));
        for (int c = 2; c < fields.size() && !fields.at(c).isEmpty(); ++c)
            blocks.back().second.append(char(fields.at(c).toInt(nullptr, 16)));
    }
    return blocks;
}

// What happens at a moment of the test's clock: bytes of a port, which arrived at `arrived`
// (-1: now), are handed to the pipeline, or (no bytes) the port's receive timeout expires.
// `waiting`: the port's device holds bytes it has read but not handed over yet.
struct Event
{
    int now;
    int port;
    QByteArray bytes;
    int arrived = -1;
    bool waiting = false;
};

// A stored block: direction, time stamp (ms after midnight) and bytes.
struct Stored
{
    char direction;
    int stampMs;
    QByteArray bytes;
    bool operator==(const Stored&) const = default;
};

QList<Stored> storedOf(const CaptureStore& store)
{
    QList<Stored> blocks;
    for (qint64 r = 0; r < store.rowCount(); ++r) {
        const QStringList fields = store.read(r).fields();
        if (!fields.first().isEmpty()) {
            const QTime stamp = QTime::fromString(fields.first().mid(2), u"HH:mm:ss.zzz");
            blocks.append({fields.first().at(0).toLatin1(), stamp.msecsSinceStartOfDay(), {}});
        }
        for (int c = 2; c < fields.size() && !fields.at(c).isEmpty(); ++c)
            blocks.back().bytes.append(char(fields.at(c).toInt(nullptr, 16)));
    }
    return blocks;
}

// The capture on a clock the test sets: ms after midnight, the same on both clocks.
struct Capture
{
    TempAppDir dir;
    CaptureStore store{dir.file("$DATA$.TMP")};
    CaptureWindow window{store};
    CapturePipeline pipeline{window};
    int now = 0;
    bool waiting[2] = {false, false};

    explicit Capture(int timeoutMs, bool twoPort = false)
    {
        pipeline.setClock([this] { return QTime(0, 0).addMSecs(now); });
        pipeline.setElapsedClock([this] { return qint64(now); });
        pipeline.setReceiveTimeout(timeoutMs);
        pipeline.setTwoPort(twoPort);
        for (int port : {0, 1})
            pipeline.setInputWaiting(port, [this, port] { return waiting[port]; });
    }
    void play(const QList<Event>& events)
    {
        for (const Event& e : events) {
            now = e.now;
            waiting[e.port] = e.waiting;
            if (!e.bytes.isEmpty())
                pipeline.Receive(e.port, e.bytes, e.arrived < 0 ? e.now : e.arrived);
            else if (e.port == 0)
                pipeline.RCVTimeOutTimer();
            else
                pipeline.RCVTimeOut2Timer();
            waiting[e.port] = false;
        }
    }
};

QByteArray fileBytes(const QString& path, qint64 size = -1)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return size < 0 ? file.readAll() : file.read(size);
}

// The records a pipeline stores for these blocks when each is appended whole.
QByteArray recordsOf(const QList<Stored>& blocks)
{
    TempAppDir dir;
    CaptureStore store(dir.file("reference.TMP"));
    CaptureWindow window(store);
    CapturePipeline pipeline(window);
    for (const Stored& b : blocks) {
        pipeline.setClock([&b] { return QTime(0, 0).addMSecs(b.stampMs); });
        pipeline.AppendBlock(b.bytes, b.direction);
    }
    return fileBytes(store.path());
}

// Chunks of a long stream, `count` chunks of `size` bytes 1 ms apart from `from` on.
QList<Event> stream(int port, int from, int count, int size)
{
    QList<Event> events;
    for (int i = 0; i < count; ++i) {
        QByteArray chunk(size, Qt::Uninitialized);
        for (int b = 0; b < size; ++b)
            chunk[b] = char((i * size + b) * 7 + port);
        events.append({from + i, port, chunk});
    }
    return events;
}

QByteArray joined(const QList<Event>& events)
{
    QByteArray bytes;
    for (const Event& e : events)
        bytes += e.bytes;
    return bytes;
}

} // namespace

Q_DECLARE_METATYPE(Event)
Q_DECLARE_METATYPE(Stored)

class TestPipeline : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void receivedBytesBecomeBlocks_data()
    {
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<int>("maxBytes"); // 0: the default limits
        QTest::addColumn<int>("maxMs");
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QList<Block>>("blocks");
        const QByteArray quiet;
        QTest::newRow("chunks within the timeout are one block")
            << 20 << 100 << 1000 << QList<Step>{{0, "abc"}, {10, "defgh"}, {15, "ij"}, {35, quiet}}
            << QList<Block>{{stampAt(35), "abcdefghij"}};
        QTest::newRow("quiet gaps end blocks")
            << 20 << 100 << 1000
            << QList<Step>{{0, "req"}, {20, quiet}, {100, "reply"}, {120, quiet}}
            << QList<Block>{{stampAt(20), "req"}, {stampAt(120), "reply"}};
        QTest::newRow("an expiry with nothing pending appends nothing")
            << 20 << 100 << 1000 << QList<Step>{{0, quiet}, {5, "a"}, {25, quiet}, {50, quiet}}
            << QList<Block>{{stampAt(25), "a"}};
        QTest::newRow("a chunk over the size limit is cut at the limit")
            << 20 << 8 << 1000 << QList<Step>{{0, "0123456789ABCDEFGHIJ"}, {20, quiet}}
            << QList<Block>{
                   {stampAt(0), "01234567"}, {stampAt(0), "89ABCDEF"}, {stampAt(20), "GHIJ"}};
        QTest::newRow("a stream reaching the size limit exactly is one block")
            << 20 << 8 << 1000 << QList<Step>{{0, "0123"}, {5, "4567"}, {25, quiet}}
            << QList<Block>{{stampAt(5), "01234567"}};
        QTest::newRow("a stream never quiet is cut after the time limit")
            << 700 << 100 << 1000 << QList<Step>{{0, "a"},    {400, "b"},  {800, "c"},
                                                 {1200, "d"}, {1300, "e"}, {1320, quiet}}
            << QList<Block>{{stampAt(1200), "abcd"}, {stampAt(1320), "e"}};
        QTest::newRow("the time limit counts from the first byte of a block")
            << 700 << 100 << 1000
            << QList<Step>{{0, "a"}, {20, quiet}, {900, "b"}, {1500, "c"}, {1950, "d"}}
            << QList<Block>{{stampAt(20), "a"}, {stampAt(1950), "bcd"}};
        // No limits set: the program's own.
        QTest::newRow("one second of collecting is a block")
            << 1000 << 0 << 0
            << QList<Step>{{0, "a"}, {999, "b"}, {1000, "c"}, {1010, "d"}, {1030, quiet}}
            << QList<Block>{{stampAt(1000), "abc"}, {stampAt(1030), "d"}};
    }
    void receivedBytesBecomeBlocks()
    {
        QFETCH(int, timeoutMs);
        QFETCH(int, maxBytes);
        QFETCH(int, maxMs);
        QFETCH(QList<Step>, steps);
        QFETCH(QList<Block>, blocks);
        Capture f(timeoutMs);
        if (maxBytes > 0)
            f.pipeline.setBlockLimits(maxBytes, maxMs);
        else
            maxBytes = int(CapturePipeline::MaxBlockBytes);
        QSignalSpy received(&f.pipeline, &CapturePipeline::blockReceived);

        for (const Step& step : steps) {
            f.now = step.first;
            if (step.second.isEmpty())
                f.pipeline.RCVTimeOutTimer();
            else
                f.pipeline.Receive(0, step.second, f.now);
            QVERIFY(f.pipeline.PendingBytes().size() < maxBytes);
        }
        QCOMPARE(blocksOf(f.store), blocks);
        QCOMPARE(received.size(), blocks.size());
        for (int i = 0; i < blocks.size(); ++i)
            QCOMPARE(received.at(i).first().toByteArray(), blocks.at(i).second);
    }

    // Every appended block is announced whole with its direction and stamp, as it is stored.
    void storedBlocksAreAnnouncedWhole()
    {
        Capture f(20);
        QSignalSpy stored(&f.pipeline, &CapturePipeline::blockStored);
        const QByteArray longBlock(100, 'x');
        f.pipeline.AppendBlock("req", 'S');
        f.now = 7;
        f.pipeline.Receive(0, longBlock, f.now);
        f.now = 30;
        f.pipeline.RCVTimeOutTimer();
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored[0][0].value<char>(), 'S');
        QCOMPARE(stored[0][1].toByteArray(), QByteArray("req"));
        QCOMPARE(stored[0][2].toTime(), QTime(0, 0));
        QCOMPARE(stored[1][0].value<char>(), 'R');
        QCOMPARE(stored[1][1].toByteArray(), longBlock);
        // Formed when the line fell quiet, the timeout after the last byte.
        QCOMPARE(stored[1][2].toTime(), QTime(0, 0).addMSecs(27));
        QCOMPARE(blocksOf(f.store),
                 (QList<Block>{{"S-00:00:00.000", "req"}, {stampAt(27), longBlock}}));
    }

    // Flushing stores what is gathered without waiting for the quiet time; of two ports in
    // the order of their first bytes.
    void flushStoresTheGatheredBytes_data()
    {
        QTest::addColumn<bool>("twoPort");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<QList<Block>>("blocks");
        QTest::newRow("one port") << false << false << QList<Block>{{stampAt(9), "ab"}};
        QTest::newRow("two ports")
            << true << false << QList<Block>{{"S-00:00:00.002", "cd"}, {stampAt(4), "ab"}};
        QTest::newRow("paused: nothing") << false << true << QList<Block>{};
    }
    void flushStoresTheGatheredBytes()
    {
        QFETCH(bool, twoPort);
        QFETCH(bool, paused);
        QFETCH(QList<Block>, blocks);
        Capture f(20, twoPort);
        f.pipeline.setPaused(paused);
        f.now = 2;
        if (twoPort)
            f.pipeline.Receive(1, "cd", f.now);
        f.now = 4;
        f.pipeline.Receive(0, "ab", f.now);
        f.now = 9;
        f.pipeline.flush();
        QCOMPARE(blocksOf(f.store), blocks);
        QVERIFY(f.pipeline.idle());
        QVERIFY(!f.pipeline.RCVTimeOut().isActive());
    }

    // A busy interface thread hands bytes over late, and expiries fire late: the moments the
    // bytes arrived decide the blocks and their time stamps (the moment each was formed).
    void framesFollowArrivalNotDelivery_data()
    {
        QTest::addColumn<QList<Event>>("events");
        QTest::addColumn<QList<Stored>>("blocks");
        QTest::newRow("bytes handed over late end the block before them")
            << QList<Event>{{0, 0, "one"}, {40, 0, "two", 25}, {45, 0, {}}}
            << QList<Stored>{{'R', 20, "one"}, {'R', 45, "two"}};
        QTest::newRow("a late expiry stamps the moment the line fell quiet")
            << QList<Event>{{0, 0, "a"}, {35, 0, {}}} << QList<Stored>{{'R', 20, "a"}};
        QTest::newRow("bytes that arrived within the timeout join however late they come")
            << QList<Event>{{0, 0, "ab"}, {60, 0, "cd", 15}, {60, 0, {}}}
            << QList<Stored>{{'R', 35, "abcd"}};
        QTest::newRow("an expiry while read bytes wait to be handed over ends nothing")
            << QList<Event>{{0, 0, "ab"}, {30, 0, {}, -1, true}, {31, 0, "cd", 10}, {40, 0, {}}}
            << QList<Stored>{{'R', 30, "abcd"}};
        QTest::newRow("frames closer than the timeout in one late handing over stay one")
            << QList<Event>{{0, 0, "a"}, {50, 0, "b", 19}, {50, 0, "c", 38}, {70, 0, {}}}
            << QList<Stored>{{'R', 58, "abc"}};
    }
    void framesFollowArrivalNotDelivery()
    {
        QFETCH(QList<Event>, events);
        QFETCH(QList<Stored>, blocks);
        Capture f(20);
        f.play(events);
        QCOMPARE(storedOf(f.store), blocks);
    }

    // Two ports: a port that starts a block after a silence ends the other port's block whose
    // last byte came before; streams on both at once are not cut byte by byte.
    void theLineTurningEndsTheOtherPortsBlock_data()
    {
        QTest::addColumn<QList<Event>>("events");
        QTest::addColumn<QList<Stored>>("blocks");
        QList<Event> polling;
        QList<Stored> exchanges;
        for (int i = 0; i < 4; ++i) {
            // A request every 15 ms, the reply 5 ms after it: both shorter than the timeout.
            polling += Event{15 * i, 0, "Q" + QByteArray::number(i)};
            polling += Event{15 * i + 5, 1, "A" + QByteArray::number(i)};
            exchanges += Stored{'R', 15 * i, "Q" + QByteArray::number(i)};
            exchanges += Stored{'S', 15 * i + 5, "A" + QByteArray::number(i)};
        }
        polling += {Event{100, 0, {}}, Event{100, 1, {}}};
        QTest::newRow("alternating request and reply") << polling << exchanges;
        QTest::newRow("a reply starting before the request's last byte")
            << QList<Event>{{0, 0, "REQ-"}, {5, 1, "AN"}, {8, 0, "UEST"},
                            {9, 1, "S"},    {60, 0, {}},  {60, 1, {}}}
            << QList<Stored>{{'R', 0, "REQ-"}, {'S', 5, "ANS"}, {'R', 8, "UEST"}};
        QList<Event> duplex;
        QByteArray r;
        QByteArray s;
        for (int burst : {0, 200}) {
            // Chunks every 2 ms on each port, interleaved, then a quiet gap.
            for (int t = 0; t < 100; t += 2) {
                duplex += Event{burst + t, 0, QByteArray(1, char('a' + t % 26))};
                duplex += Event{burst + t + 1, 1, QByteArray(1, char('A' + t % 26))};
            }
            duplex += {Event{burst + 150, 0, {}}, Event{burst + 150, 1, {}}};
        }
        QList<Stored> duplexBlocks;
        for (int burst : {0, 200}) {
            QByteArray rest;
            QByteArray other;
            for (int t = 0; t < 100; t += 2) {
                if (t > 0)
                    rest.append(char('a' + t % 26));
                other.append(char('A' + t % 26));
            }
            // The second port's start turns the line once; then each port goes on alone.
            duplexBlocks += {{'R', burst, "a"}, {'S', burst + 1, other}, {'R', burst + 2, rest}};
        }
        QTest::newRow("overlapping full-duplex streams") << duplex << duplexBlocks;
        QTest::newRow("each port's own quiet gap ends its block")
            << QList<Event>{{0, 0, "a"}, {30, 0, "b"}, {31, 1, "c"}, {60, 0, {}}, {60, 1, {}}}
            << QList<Stored>{{'R', 0, "a"}, {'R', 30, "b"}, {'S', 31, "c"}};
    }
    void theLineTurningEndsTheOtherPortsBlock()
    {
        QFETCH(QList<Event>, events);
        QFETCH(QList<Stored>, blocks);
        Capture f(20, true);
        f.play(events);
        QCOMPARE(storedOf(f.store), blocks);
    }

    // A block still gathered when its time limit comes is stored then, without a further
    // byte and long before the receive timeout.
    void theTimeLimitCutsWithoutAFurtherByte_data()
    {
        QTest::addColumn<bool>("twoPort");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("limitMs"); // 0: the program's own
        QTest::newRow("one port") << false << 0 << 300;
        QTest::newRow("two ports, the second") << true << 1 << 300;
        QTest::newRow("one second") << false << 0 << 0;
    }
    void theTimeLimitCutsWithoutAFurtherByte()
    {
        QFETCH(bool, twoPort);
        QFETCH(int, port);
        QFETCH(int, limitMs);
        TempAppDir dir;
        CaptureStore store(dir.file("$DATA$.TMP"));
        CaptureWindow window(store);
        CapturePipeline pipeline(window);
        const qint64 start = MonotonicMs() - 1000;
        // Time stamps count from the start on the same clock as the arrivals.
        pipeline.setClock([start] { return QTime(0, 0).addMSecs(int(MonotonicMs() - start)); });
        pipeline.setReceiveTimeout(10000);
        pipeline.setTwoPort(twoPort);
        if (limitMs > 0)
            pipeline.setBlockLimits(CapturePipeline::MaxBlockBytes, limitMs);
        const qint64 limit = limitMs > 0 ? limitMs : CapturePipeline::MaxBlockMs;
        const qint64 arrived = MonotonicMs();
        pipeline.Receive(port, "xyz", arrived);
        QTRY_VERIFY_WITH_TIMEOUT(store.rowCount() == 1, int(limit) + 2000);
        QVERIFY(MonotonicMs() - arrived >= limit);
        const QList<Stored> blocks = storedOf(store);
        QCOMPARE(blocks.size(), 1);
        QCOMPARE(blocks[0].direction, port == 0 ? 'R' : 'S');
        QCOMPARE(blocks[0].bytes, QByteArray("xyz"));
        // One port: when the limit cut it; two ports: its first byte.
        const qint64 expected = arrived - start + (twoPort ? 0 : limit);
        QVERIFY2(std::abs(blocks[0].stampMs - expected) <= 2,
                 qPrintable(QString("%1 / %2").arg(blocks[0].stampMs).arg(expected)));
    }

    // Rows of a long block are written ahead while it is gathered: they are no rows until it
    // ends, the recording gets nothing of it before, and once it ends store and recording hold
    // exactly the rows of the block appended whole, whatever came in between.
    void rowsWrittenAheadBecomeRowsWhenTheBlockEnds_data()
    {
        QTest::addColumn<bool>("twoPort");
        QTest::addColumn<QString>("between"); // what happens while the block is gathered
        QTest::newRow("one long block") << false << "";
        QTest::newRow("a sent block in between") << false << "send";
        QTest::newRow("cleared in between") << false << "clear";
        QTest::newRow("two ports, the second's block") << true << "";
        QTest::newRow("two ports, a block of the other port in between") << true << "other";
    }
    void rowsWrittenAheadBecomeRowsWhenTheBlockEnds()
    {
        QFETCH(bool, twoPort);
        QFETCH(QString, between);
        Capture f(20, twoPort);
        Recorder recorder(f.store, nullptr);
        const QString recording = f.dir.file("rec.SSC");
        recorder.StartRecording(recording, 0);
        const int port = twoPort ? 1 : 0;
        const char direction = twoPort ? 'S' : 'R';
        f.play({{0, 0, "before"}, {30, 0, {}}});
        const qint64 rowsBefore = f.store.rowCount();
        QCOMPARE(rowsBefore, qint64(1));

        // 30 chunks of 400 bytes (300 rows) 1 ms apart, then as many again.
        const QList<Event> first = stream(port, 100, 30, 400);
        f.play(first);
        QCOMPARE(f.store.rowCount(), rowsBefore);
        QVERIFY(QFileInfo(f.store.path()).size() > (rowsBefore + 200) * kRecordSize);
        QCOMPARE(QFileInfo(recording).size(), rowsBefore * kRecordSize);
        const Stored before{'R', twoPort ? 0 : 20, "before"};
        QList<Stored> expected{before};
        if (between == "send") {
            f.now = 130;
            f.pipeline.AppendBlock("sent", 'S');
            expected += Stored{'S', 130, "sent"};
        } else if (between == "clear") {
            f.pipeline.clearCapture();
            expected.clear();
        } else if (between == "other") {
            // The line turns: the first part ends, the second waits for the other port's block.
            f.play({{131, 0, "other"}});
        }
        const QList<Event> second = stream(port, 131, 30, 400);
        f.play(second);
        f.play({{200, port, {}}, {200, 0, {}}});
        if (between == "other")
            expected += {Stored{direction, 100, joined(first)}, Stored{'R', 131, "other"},
                         Stored{direction, 131, joined(second)}};
        else
            expected += Stored{direction, twoPort ? 100 : 180, joined(first) + joined(second)};
        QCOMPARE(storedOf(f.store), expected);
        const QByteArray records = recordsOf(expected);
        QCOMPARE(fileBytes(f.store.path(), f.store.rowCount() * kRecordSize), records);
        if (between != "clear")
            QCOMPARE(fileBytes(recording), records);
        else
            QCOMPARE(fileBytes(recording), recordsOf({before}) + records);
        recorder.StopRecording();
    }
};

QTEST_GUILESS_MAIN(TestPipeline)
#include "tst_pipeline.moc"
