// Capture throughput, memory, paging reads and the removal of a large store. Prints its
// figures; run with QT_QPA_PLATFORM=offscreen build/bench/bench_capture [GiB of the removed
// store, default 4]
#include "base/core/AppDir.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "capture/widgets/CaptureGrid.h"
#include "capture/widgets/CaptureModel.h"

// Qt
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
// std
#include <cstdio>
#include <vector>

namespace {

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Time to write `records` 270-byte records through the same unbuffered file API.
double plainWriteSeconds(const QString& path, qint64 records)
{
    QFile file(path);
    file.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered);
    CaptureRecord record;
    record.setRowText(QByteArray(121, 'x'));
    QElapsedTimer t;
    t.start();
    for (qint64 i = 0; i < records; ++i)
        file.write(reinterpret_cast<const char*>(&record), kRecordSize);
    const double s = t.nsecsElapsed() / 1e9;
    file.close();
    QFile::remove(path);
    return s;
}

void throughput(const QString& dir, int blockSize, qint64 totalBytes)
{
    CaptureStore store(dir + QStringLiteral("/t.TMP"));
    CaptureWindow window(store);
    CapturePipeline pipeline(window);
    for (int i = 0; i < 150; ++i) // window full
        pipeline.AppendBlock(QByteArray(1, 'a'), 'R');
    const qint64 rowsBefore = store.rowCount();
    QByteArray block(blockSize, '\0');
    for (int i = 0; i < blockSize; ++i)
        block[i] = char(i * 31);
    const qint64 blocks = std::max<qint64>(1, totalBytes / blockSize);
    QElapsedTimer t;
    t.start();
    for (qint64 b = 0; b < blocks; ++b)
        pipeline.AppendBlock(block, 'R');
    const double append = t.nsecsElapsed() / 1e9;
    const qint64 rows = store.rowCount() - rowsBefore;
    const double plain = plainWriteSeconds(dir + QStringLiteral("/p.TMP"), rows);
    const double mb = double(blocks) * blockSize / 1e6;
    std::printf("AppendBlock %8d B blocks: %7.1f MB in %6.3f s = %7.1f MB/s; %lld rows; plain "
                "record writes %6.3f s; ratio %.2f\n",
                blockSize, mb, append, mb / append, static_cast<long long>(rows), plain,
                append / plain);
}

} // namespace

// A store of `gib` GiB filled as a flood fills it.
void fillStore(CaptureStore& store, qint64 gib)
{
    std::vector<CaptureRecord> records(4096);
    for (CaptureRecord& r : records)
        r.setRowText(QByteArray("R-00:00:00.000,40") + QByteArray(40 * 3, '0'));
    while (store.rowCount() * kRecordSize < (gib << 30))
        store.append(records.data(), qsizetype(records.size()));
}

// The program's end removes its store: closeAndRemove beside closing and deleting the file.
void removal(const QString& dir, qint64 gib)
{
    const QString path = dir + QStringLiteral("/r.TMP");
    {
        CaptureStore store(path);
        fillStore(store, gib);
    } // closed
    QElapsedTimer plainTime;
    plainTime.start();
    QFile::remove(path);
    const double plain = plainTime.nsecsElapsed() / 1e9;
    CaptureStore store(path);
    fillStore(store, gib);
    QElapsedTimer t;
    t.start();
    store.closeAndRemove();
    const double apart = t.nsecsElapsed() / 1e9;
    std::printf("Removing a store of %lld GiB: closeAndRemove %.3f s, deleting the closed "
                "file %.3f s\n",
                static_cast<long long>(gib), apart, plain);
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString dir = tmp.path();

    throughput(dir, 10, 20 << 20);
    throughput(dir, 4096, 64 << 20);
    throughput(dir, 16 << 20, 64 << 20);

    {
        CaptureStore store(dir + QStringLiteral("/m.TMP"));
        CaptureWindow window(store);
        CapturePipeline pipeline(window);
        const QByteArray block(40, 'z');
        for (int i = 0; i < 1000; ++i)
            pipeline.AppendBlock(block, 'R');
        const long after1k = residentKiB();
        for (int i = 1000; i < 1000000; ++i)
            pipeline.AppendBlock(block, 'R');
        const long after1m = residentKiB();
        std::printf("Resident memory: %ld KiB after 10^3 rows, %ld KiB after 10^6 rows, "
                    "difference %ld KiB\n",
                    after1k, after1m, after1m - after1k);

        window.ScrollTo(500000, false, true);
        for (const int move : {1, 50}) {
            store.resetRecordsRead();
            window.ScrollTo(window.TopRow() + move, false);
            std::printf("ScrollTo by %d rows read %lld records\n", move,
                        static_cast<long long>(store.recordsRead()));
        }
        CaptureModel hexModel(window, CaptureModel::Form::Hex);
        CaptureGrid grid(window, &hexModel);
        grid.resize(800, 1700);
        store.resetRecordsRead();
        grid.grab();
        std::printf("Repainting a full window read %lld records\n",
                    static_cast<long long>(store.recordsRead()));
    }
    removal(dir, argc > 1 ? QByteArray(argv[1]).toLongLong() : 4);
    return 0;
}
