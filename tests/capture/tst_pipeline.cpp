#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"

#include "support/TempAppDir.h"

// Qt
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

} // namespace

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
        TempAppDir dir;
        CaptureStore store(dir.file("$DATA$.TMP"));
        CaptureWindow window(store);
        CapturePipeline pipeline(window);
        int now = 0;
        pipeline.setClock([&now] { return QTime(0, 0).addMSecs(now); });
        pipeline.setElapsedClock([&now] { return qint64(now); });
        pipeline.setReceiveTimeout(timeoutMs);
        if (maxBytes > 0)
            pipeline.setBlockLimits(maxBytes, maxMs);
        else
            maxBytes = int(CapturePipeline::MaxBlockBytes);
        QSignalSpy received(&pipeline, &CapturePipeline::blockReceived);

        for (const Step& step : steps) {
            now = step.first;
            if (step.second.isEmpty())
                pipeline.RCVTimeOutTimer();
            else
                pipeline.Receive(0, step.second, now);
            QVERIFY(pipeline.PendingBytes().size() < maxBytes);
        }
        QCOMPARE(blocksOf(store), blocks);
        QCOMPARE(received.size(), blocks.size());
        for (int i = 0; i < blocks.size(); ++i)
            QCOMPARE(received.at(i).first().toByteArray(), blocks.at(i).second);
    }
};

QTEST_GUILESS_MAIN(TestPipeline)
#include "tst_pipeline.moc"
