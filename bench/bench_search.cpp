// Search and frame colouring over the capture store. Prints its figures; run with
// build/bench/bench_search [folder]
// The store is read from the page cache (it is read once before the timings); each figure is
// the best of three runs.
#include "analysis/core/SenderSearch.h"
#include "analysis/core/StoreChunks.h"
#include "analysis/core/TextSearch.h"
#include "base/core/Conversions.h"
#include "capture/core/CaptureRow.h"
#include "capture/core/CaptureStore.h"

#include "BenchMemory.h"
#include "BenchTiming.h"

// Qt
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
// std
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Xorshift state, shared by both stores. It must never be zero, because zero maps to itself and
// every later byte would be 0. The fixed seed makes each run write the same bytes. The sequence is
// not restarted between stores, so changing the row count of the first also changes the bytes of
// the second.
quint32 g_random = 2463534242u;
char randomByte()
{
    // The shifts 13, 17 and 5 belong together: with them the state passes through all 2^32 - 1
    // non-zero values before it repeats. The byte returned is the top one of the new state.
    g_random ^= g_random << 13;
    g_random ^= g_random >> 17;
    g_random ^= g_random << 5;
    return char(g_random >> 24);
}

// Blocks of rowsPerBlock full rows of pseudo-random bytes; header(block) gives the first bytes
// of each block.
template <typename Header>
void writeStore(const QString& path, qint64 rows, int rowsPerBlock, Header header)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray chunk;
    QByteArray bytes(kBytesPerRow, '\0');
    for (qint64 row = 0; row < rows; ++row) {
        // With 5 rows per block, row 7 is row 2 of block 1, and row 5 starts that block.
        const int inBlock = int(row % rowsPerBlock);
        for (char& b : bytes)
            b = randomByte();
        if (inBlock == 0) {
            // The header overwrites random bytes, so it must fit in one row; an empty one leaves
            // the row random.
            const QByteArray h = header(row / rowsPerBlock);
            bytes.replace(0, h.size(), h);
        }
        // Only a block's first row has the direction and time; the others start with an empty
        // field. 100 + row % 900 stays within 100 to 999, so the milliseconds always have three
        // digits.
        QByteArray text =
            inBlock == 0 ? QByteArray("R-12:34:56.") + QByteArray::number(100 + row % 900) + ','
                         : QByteArray(",");
        // Running byte count of the block up to the end of this row: its third row gets 3 *
        // kBytesPerRow.
        text += QByteArray::number((inBlock + 1) * kBytesPerRow);
        for (const char b : bytes) {
            text += ',';
            // Two upper-case digits for each byte, 0x0A as "0A", separated by commas; the grep
            // patterns below are spelled the same way.
            text += QByteArray(1, b).toHex().toUpper();
        }
        CaptureRecord record;
        record.setRowText(text);
        chunk.append(reinterpret_cast<const char*>(&record), kRecordSize);
        // Written out in pieces of about 4 MiB, so that memory does not grow with the number of
        // rows.
        if (chunk.size() >= 4 << 20) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
}

void searchFigures(const QString& folder)
{
    constexpr qint64 kRows = 1000000;
    const QString data = folder + QStringLiteral("/search.SSC");
    writeStore(data, kRows, 5, [](qint64) { return QByteArray(); });
    CaptureStore store(folder + QStringLiteral("/$DATA$.TMP"));
    QFile source(data);
    source.open(QIODevice::ReadOnly);
    store.replaceWith(source);
    (void)Analysis::FindHexPattern(store, 2, 0, QStringLiteral("DEADBEEF01")); // warm the cache

    // The yardstick for the searches below: grep over the store's own file, so both go through the
    // same bytes.
    const double grep = grepSeconds(store.path(), QStringLiteral("DE,AD,BE,EF,01"));
    long peak = 0;
    // The peak is reset before each search, so the rise printed belongs to that search and not to
    // an earlier one. A search of 0.30 s beside a grep of 0.15 s prints 2.00 x.
    const auto timed = [&](const char* what, auto search) {
        const long before = resetPeak();
        const double s = bestSeconds(search);
        peak = statusKiB("VmHWM:") - before;
        std::printf("  %-42s %7.3f s  %5.2f x grep  peak memory +%ld KiB\n", what, s, s / grep,
                    peak);
    };
    std::printf("Search of %lld rows (%lld MB) for a pattern that is not there\n", kRows,
                kRows * kRecordSize / 1000000);
    std::printf("  %-42s %7.3f s\n", "grep -c -F DE,AD,BE,EF,01 (same file)", grep);
    timed("FindHexPattern DEADBEEF01", [&] {
        if (Analysis::FindHexPattern(store, 2, 0, QStringLiteral("DEADBEEF01")).result !=
            FindResult::NotFound)
            std::printf("unexpected hit\n");
    });
    timed("FindHexPattern DE??BEEF01",
          [&] { (void)Analysis::FindHexPattern(store, 2, 0, QStringLiteral("DE??BEEF01")); });
    // The ý lies outside ASCII, so both text searches have to handle more than plain ASCII
    // letters.
    const QString text = QStringLiteral("Hledaný text");
    timed("FindCharPattern \"Hledaný text\", case", [&] {
        if (Analysis::FindCharPattern(store, 2, 0, text, true))
            std::printf("unexpected hit\n");
    });
    timed("FindCharPattern \"Hledaný text\", no case", [&] {
        if (Analysis::FindCharPattern(store, 2, 0, text, false))
            std::printf("unexpected hit\n");
    });

    // The window paints when 50 ms have passed at a chunk's end: the longest time without a
    // paint is 50 ms plus the longest gap between two chunk ends.
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    clock.start();
    (void)Analysis::FindHexPattern(store, 2, 0, QStringLiteral("DEADBEEF01"), [&] {
        longest = std::max(longest, clock.nsecsElapsed() - last);
        last = clock.nsecsElapsed();
    });
    // The stretch after the last callback counts too; without any callback the whole search would
    // be one gap.
    longest = std::max(longest, clock.nsecsElapsed() - last);
    // A longest gap of 12 ms gives 62.0 ms between paints.
    std::printf("  longest gap between two chunks (%lld rows): %.1f ms, so the window paints at "
                "least every %.1f ms\n",
                StoreChunks::kChunkRows, double(longest) / 1e6, 50 + double(longest) / 1e6);
    // Removed here because the colouring store uses the same file name.
    store.closeAndRemove();
    QFile::remove(data);
}

void colourFigures(const QString& folder)
{
    constexpr qint64 kRows = 100000;
    constexpr int kRowsPerFrame = 10;
    const QString data = folder + QStringLiteral("/frames.SSC");
    // Rows come in 10,000 blocks of ten: even blocks begin with 68 01 05, odd ones with 68 05 01,
    // so there are 5,000 of each.
    writeStore(data, kRows, kRowsPerFrame,
               [](qint64 block) { return QByteArray::fromHex(block % 2 ? "680501" : "680105"); });
    CaptureStore store(folder + QStringLiteral("/$DATA$.TMP"));
    QFile source(data);
    source.open(QIODevice::ReadOnly);
    store.replaceWith(source);

    // The cost of the file traffic alone. Each row is written back as it was read, so the figures
    // that follow still see the same store.
    const double rewrite = bestSeconds([&] {
        std::vector<CaptureRecord> chunk(size_t(StoreChunks::kChunkRows));
        for (qint64 row = 0; row < store.rowCount(); row += StoreChunks::kChunkRows) {
            // The last chunk may be shorter: if chunks held 30,000 rows, the fourth would take the
            // remaining 10,000.
            const qint64 n = std::min<qint64>(StoreChunks::kChunkRows, store.rowCount() - row);
            store.read(row, chunk.data(), n);
            store.write(row, chunk.data(), n);
        }
    });
    // The same traffic with one read and one write call per row, which shows what the chunks save.
    const double perRow = bestSeconds([&] {
        for (qint64 row = 0; row < store.rowCount(); ++row)
            store.write(row, store.read(row));
    });
    const double grep = grepSeconds(store.path(), QStringLiteral("68,01,06"));
    const double search =
        bestSeconds([&] { (void)Analysis::FindHexPattern(store, 2, 0, QStringLiteral("680106")); });
    ColouredFrames result;
    // Reset after the baselines, so that their buffers do not count towards the peak of the
    // colouring.
    const long before = resetPeak();
    // The runs share one store, so the second and third meet rows that are already coloured; the
    // first colouring is therefore timed separately below.
    const double colour = bestSeconds([&] {
        result = Analysis::ColourFrames(store, QStringLiteral("680105"), QStringLiteral("680501"),
                                        FrameColours{});
    });
    const long peak = statusKiB("VmHWM:") - before;
    // The first colouring of a capture writes back every row with a header.
    double fresh = 1e9;
    qint64 written = 0;
    for (int i = 0; i < 3; ++i) {
        // Each round starts again from the uncoloured rows. The counter is reset after the refill
        // and the clock started last, so neither includes the refill.
        store.replaceWith(source);
        store.resetRecordsWritten();
        QElapsedTimer t;
        t.start();
        (void)Analysis::ColourFrames(store, QStringLiteral("680105"), QStringLiteral("680501"),
                                     FrameColours{});
        fresh = std::min(fresh, seconds(t));
        written = store.recordsWritten();
    }
    std::printf("ColourFrames over %lld rows holding %lld frames (%lld + %lld coloured)\n", kRows,
                kRows / kRowsPerFrame, result.senderFrames, result.receiverFrames);
    std::printf("  %-42s %7.3f s\n", "plain read and rewrite in chunks", rewrite);
    std::printf("  %-42s %7.3f s\n", "plain read and rewrite, row by row", perRow);
    std::printf("  %-42s %7.3f s\n", "grep -c -F 68,01,06 (same file)", grep);
    std::printf("  %-42s %7.3f s  %5.2f x rewrite\n", "one search for 680106 (absent)", search,
                search / rewrite);
    std::printf("  %-42s %7.3f s  %5.2f x rewrite in chunks, %5.2f x row by row, %5.2f x grep"
                "  peak memory +%ld KiB\n",
                "ColourFrames", colour, colour / rewrite, colour / perRow, colour / grep, peak);
    std::printf("  %-42s %7.3f s  %5.2f x rewrite in chunks, %lld records written\n",
                "ColourFrames, first colouring", fresh, fresh / rewrite,
                static_cast<long long>(written));
    store.closeAndRemove();
    QFile::remove(data);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    // In a folder given as argument, search.SSC, frames.SSC and the store file are overwritten and
    // then deleted; without one, everything lives in a temporary folder that goes away when main
    // returns.
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    searchFigures(folder);
    colourFigures(folder);
    return 0;
}
