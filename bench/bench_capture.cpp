// Capture throughput, memory, paging reads, the removal of a large store and the repaint of a
// full window of rows. Prints its figures; run with QT_QPA_PLATFORM=offscreen
// build/bench/bench_capture [GiB of the removed store, default 4], or with the argument
// "repaint" for the repaints alone.
#include "base/core/AppDir.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureRow.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "capture/widgets/CaptureGrid.h"
#include "capture/widgets/CaptureModel.h"

// Qt
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
// std
#include <algorithm>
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

// Repaints of a full window of 100 rows in both views, at 100 % and at a larger zoom: the rows
// as they were, moved up by a new block, and all new (paged elsewhere).
void repaints(const QString& dir)
{
    CaptureStore store(dir + QStringLiteral("/v.TMP"));
    CaptureWindow window(store);
    CapturePipeline pipeline(window);
    QByteArray bytes(40, Qt::Uninitialized);
    for (int i = 0; i < 4000; ++i) {
        for (int b = 0; b < 40; ++b)
            bytes[b] = char(i * 7 + b * 13);
        pipeline.AppendBlock(bytes.left(20 + i % 21), i % 3 ? 'R' : 'S');
    }
    CaptureModel hexModel(window, CaptureModel::Form::Hex);
    CaptureModel ascModel(window, CaptureModel::Form::Ascii);
    CaptureGrid hex(window, &hexModel);
    CaptureGrid asc(window, &ascModel);
    std::printf("Repaint of a full window of 100 rows, ms per paint, median (fastest):\n");
    std::printf("  %-56s %6s %7s %8s\n", "", "HEX", "", "ASCII");
    const struct
    {
        const char* name;
        int change; // 0 nothing, 1 a new block, 2 paged
    } cases[] = {{"rows as they were", 0}, {"moved up by a new block", 1}, {"all new", 2}};
    for (const int zoom : {100, 200}) {
        for (CaptureGrid* grid : {&hex, &asc}) {
            grid->setZoom(zoom);
            // 100 rows and all 42 columns in view.
            int width = grid->frameWidth() * 2;
            for (int c = 0; c < kViewColumns; ++c)
                width += grid->columnWidth(c);
            grid->resize(width, grid->rowHeight(0) * 100 + grid->frameWidth() * 2);
        }
        // Painted into the same pictures again and again, as into a window's backing store.
        QImage pictures[2] = {QImage(hex.size(), QImage::Format_RGB32),
                              QImage(asc.size(), QImage::Format_RGB32)};
        for (QImage& picture : pictures)
            picture.fill(Qt::white);
        for (const auto& c : cases) {
            constexpr int kPaints = 41;
            std::vector<double> ms[2];
            for (int i = 0; i < kPaints; ++i) {
                if (c.change == 1)
                    pipeline.AppendBlock(bytes, 'R');
                else if (c.change == 2)
                    window.ScrollTo(qint64(i) * 110 % 3800, false, true);
                // The views take in the change before they paint.
                QCoreApplication::processEvents();
                int g = 0;
                for (CaptureGrid* grid : {&hex, &asc}) {
                    QElapsedTimer t;
                    t.start();
                    // The view and its cells, as a repaint on screen paints them: no window
                    // background beneath.
                    grid->render(&pictures[g], {}, {}, QWidget::DrawChildren);
                    ms[g++].push_back(t.nsecsElapsed() / 1e6);
                }
            }
            for (std::vector<double>& m : ms)
                std::sort(m.begin(), m.end());
            std::printf("  %3d %%, %-50s %6.2f (%5.2f) %8.2f (%5.2f)\n", zoom, c.name,
                        ms[0][kPaints / 2], ms[0][0], ms[1][kPaints / 2], ms[1][0]);
        }
    }
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    if (argc > 1 && QByteArray(argv[1]) == "repaint") {
        repaints(dir);
        return 0;
    }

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
    repaints(dir);
    return 0;
}
