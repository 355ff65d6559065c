// The frame list, the search on repetitive data, hostile protocol definitions and the frame check
// at the cursor. Prints its figures; run with
// build/bench/bench_frames [folder]
// Stores are read from the page cache (each is read once before the timings); each figure is
// the best of three runs.
#include "analysis/core/FrameCheck.h"
#include "analysis/core/FrameList.h"
#include "analysis/core/ProtocolTable.h"
#include "analysis/core/SenderSearch.h"
#include "analysis/core/TextSearch.h"
#include "base/core/Conversions.h"
#include "capture/core/CaptureRow.h"
#include "capture/core/CaptureStore.h"
#include "protocols/core/Checksums.h"

#include "BenchMemory.h"
#include "BenchTiming.h"

// Qt
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
// std
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>
// POSIX
#include <sys/resource.h>

namespace {

// The same text serves twice: frameListFigures loads it from memory for its own list and writes it
// as AddrPair.def for the program it starts.
const QByteArray kModbus = "[Modbus RTU - stanice 1]\nSender=1\nReceiver=1\nStartByte=01\n"
                           "Format=HEX\nExtendedInfo=1\nLenghtType=Block\nLenghtPos=1\n"
                           "CRCType=Word_LH\nCRCStart=1\nDecode=ModbusRTU\n"
                           "0101=Stanice_1,Stanice_1\n";

// Writes blocks to a data file until it holds `rows` rows; block(i) gives the direction and
// the bytes of block i.
void writeStore(const QString& path, qint64 rows,
                const std::function<std::pair<char, QByteArray>(qint64)>& block)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray chunk;
    qint64 written = 0;
    // Rows are counted, not blocks, so the last block is cut off when the file is full. The
    // callback must keep giving bytes, because an empty block adds no row and brings the end no
    // nearer.
    for (qint64 i = 0; written < rows; ++i) {
        const auto [direction, bytes] = block(i);
        for (qsizetype at = 0; at < bytes.size() && written < rows; at += kBytesPerRow) {
            const qsizetype n = std::min<qsizetype>(kBytesPerRow, bytes.size() - at);
            // Only the first row of a block has a direction and a stamp; the rows after it start
            // with an empty cell, which marks them as its continuation. The offsets 10 and 100
            // keep the stamp's width fixed: a sent block 61234 starts with "S-10:11:21.134,".
            QByteArray text = at == 0 ? QByteArray(1, direction) +
                                            "-10:" + QByteArray::number(10 + i / 60000 % 50) + ':' +
                                            QByteArray::number(10 + i / 1000 % 50) + '.' +
                                            QByteArray::number(100 + i % 900) + ','
                                      : QByteArray(",");
            // The second cell is the count of the block's bytes up to the end of this row: 40, 80
            // and so on up to 400 for a block of 400 bytes, or just 8 for a short request.
            text += QByteArray::number(at + n);
            for (int c = 0; c < kBytesPerRow; ++c) {
                text += ',';
                // The comma is written for each of the 40 cells even where no byte is left, so
                // every row has 42 fields. A request of 8 bytes leaves 32 cells empty.
                if (c < n)
                    text += bytes.mid(at + c, 1).toHex().toUpper();
            }
            CaptureRecord record;
            record.setRowText(text);
            chunk.append(reinterpret_cast<const char*>(&record), kRecordSize);
            ++written;
        }
        // The size is looked at only between blocks, so a whole block is always held in memory.
        // The single block of cursorFigures grows the chunk to 419430 records, about 113 MB.
        if (chunk.size() >= 4 << 20) {
            file.write(chunk);
            chunk.clear();
        }
    }
    // The records gathered since the last full chunk are still in memory and would be missing from
    // the file without this.
    file.write(chunk);
}

QByteArray withCrc(const QByteArray& bytes)
{
    // The checksum is calculated from hex text and comes back as two pieces of hex text, which are
    // turned into bytes and appended in that order. Six bytes of a request thus become eight.
    const Proto::HexPair crc = Proto::Crc16Modbus(Conv::BytesToHexText(bytes));
    return bytes + Conv::HexTextToBytes(crc.first + crc.second, false);
}

// All records read in chunks, as the frame list reads them, nothing done with them.
double plainRead(const RowSource& rows)
{
    return bestSeconds([&] {
        std::vector<CaptureRecord> chunk(size_t(Analysis::FrameList::kChunkRows));
        // The sum gives the records read a use; it takes only the first record of each chunk, so
        // it adds next to nothing to the time of the reading.
        quint64 sum = 0;
        for (qint64 r = 0; r < rows.rowCount(); r += Analysis::FrameList::kChunkRows) {
            const qint64 n = std::min(Analysis::FrameList::kChunkRows, rows.rowCount() - r);
            rows.read(r, chunk.data(), n);
            sum += chunk[0].length;
        }
        if (sum == 0)
            std::printf("no rows\n");
    });
}

// The frame list is timed in three ways on the same capture: as a whole, in steps as the window
// does it, and by the built program in a process of its own. The plain read of the store is the
// measure for the first.
void frameListFigures(const QString& folder)
{
    constexpr qint64 kRows = 1000000;
    const QString data = folder + QStringLiteral("/modbus.SSC");
    // A master polls a slave: requests (sent) of 8 bytes, replies of 25 bytes; one reply in a
    // thousand damaged.
    const QByteArray request = withCrc(QByteArray::fromHex("0103006B000A"));
    QByteArray reply = withCrc(QByteArray::fromHex("010314") + QByteArray(20, '\x11'));
    QByteArray damaged = reply;
    // One data byte changes after the checksum was appended, so the checksum no longer fits the
    // frame.
    damaged[5] = '\x12';
    // Each block fits into one row, so a million rows are 500000 requests and 500000 replies.
    // Blocks 1, 2001, 4001 and so on are damaged, 500 in all, which is the number of errors to
    // expect.
    writeStore(data, kRows, [&](qint64 i) {
        return i % 2 == 0 ? std::pair{'S', request}
                          : std::pair{'R', i % 2000 == 1 ? damaged : reply};
    });
    CaptureStore store(folder + QStringLiteral("/$DATA$.TMP"));
    QFile source(data);
    source.open(QIODevice::ReadOnly);
    store.replaceWith(source);
    QBuffer defs;
    // The data must be set before the buffer is opened, as QBuffer ignores setData() while it is
    // open.
    defs.setData(kModbus);
    defs.open(QIODevice::ReadOnly);
    const ProtocolTable table = Analysis::LoadProtocolTable(defs, QStringLiteral("AddrPair.def"));
    const StoreRows rows(store);

    // This also brings the store into the page cache before the list is timed.
    const double plain = plainRead(rows);
    qint64 frames = 0;
    qint64 errors = 0;
    // The peak starts only after the store, the table and the plain read, so the growth is that of
    // the frame list. Each run builds and destroys its own list, so the three lists are never in
    // memory together.
    const long before = resetPeak();
    const double list = bestSeconds([&] {
        Analysis::FrameList l(table, rows);
        l.scanAll();
        frames = qint64(l.frames().size());
        errors = l.errors();
    });
    const long peak = statusKiB("VmHWM:") - before;
    // The window lists in steps of one chunk of rows between two paints.
    double longestStep = 0;
    {
        Analysis::FrameList l(table, rows);
        for (bool done = false; !done;) {
            QElapsedTimer t;
            t.start();
            // scan() goes on where the last call stopped and returns true at the end of the rows,
            // so the loop needs no position of its own.
            done = l.scan(Analysis::FrameList::kChunkRows);
            longestStep = std::max(longestStep, seconds(t));
        }
    }
    std::printf(
        "Frame list of %lld rows of Modbus RTU traffic (%lld MB): %lld frames, %lld errors\n",
        kRows, kRows * kRecordSize / 1000000, frames, errors);
    std::printf("  %-44s %7.3f s\n", "plain read of the store in chunks", plain);
    // The growth in KiB is turned into bytes and divided by the frames; the condition avoids a
    // division by zero when none was found.
    std::printf("  %-44s %7.3f s  %5.2f x plain read  peak memory +%ld KiB (%.1f bytes a frame)\n",
                "FrameList::scanAll", list, list / plain, peak,
                frames ? double(peak) * 1024 / double(frames) : 0.0);
    std::printf("  %-44s %7.1f ms\n", "longest step of 4096 rows (between two paints)",
                longestStep * 1000);

    // The command line: the built program lists the data file.
    QElapsedTimer t;
    // The clock already runs while the definition file is written and the process starts, so the
    // figure covers both.
    t.start();
    QProcess program;
    // The listing goes straight to the null device; otherwise it would pass through a pipe and
    // pile up in this process.
    program.setStandardOutputFile(QProcess::nullDevice());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SERSCOPE_APPDIR"), folder);
    program.setProcessEnvironment(env);
    QFile addrPair(folder + QStringLiteral("/AddrPair.def"));
    addrPair.open(QIODevice::WriteOnly);
    addrPair.write(kModbus);
    // Closing writes out what QFile still buffers, so the definition is complete on disk before
    // the program starts.
    addrPair.close();
    // SERSCOPE_BINARY must be defined by the build as a string literal, the path of the built
    // program.
    program.start(QStringLiteral(SERSCOPE_BINARY), {QStringLiteral("--frames"), data});
    program.waitForFinished(-1);
    const double command = seconds(t);
    rusage usage{};
    // This covers the children that have ended and been waited for, and its memory figure is that
    // of the largest one. It belongs to the program only while no other child has run, so this
    // must stay ahead of the grep runs in searchFigures.
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("  %-44s %7.3f s  exit %d, peak memory %ld KiB\n",
                "SerScope --frames (to /dev/null)", command, program.exitCode(), usage.ru_maxrss);
    // The other figures create their store under the same name in the same folder, so each removes
    // its own before the next begins.
    store.closeAndRemove();
    QFile::remove(data);
}

// The stored text of bytes: two digits a cell, cells separated by commas.
QString storedText(const QString& hex)
{
    // "414142" becomes "41,41,42", the form in which the rows hold their bytes, so grep compares
    // the same text. The number of digits must be even.
    QStringList cells;
    for (qsizetype i = 0; i < hex.size(); i += 2)
        cells << hex.mid(i, 2);
    return cells.join(u',');
}

void searchFigures(const QString& folder)
{
    constexpr qint64 kRows = 1000000;
    const QString data = folder + QStringLiteral("/repeated.SSC");
    // Each block takes ten rows and all bytes are equal, so a pattern of 41s ending in 42 fits at
    // nearly every position up to its last byte. That is hard work for a search that starts over
    // after each miss.
    writeStore(data, kRows, [](qint64) { return std::pair{'R', QByteArray(400, 'A')}; });
    CaptureStore store(folder + QStringLiteral("/$DATA$.TMP"));
    QFile source(data);
    source.open(QIODevice::ReadOnly);
    store.replaceWith(source);
    (void)Analysis::FindHexPattern(store, 2, 0, QStringLiteral("42")); // warm the cache
    std::printf("Search of %lld rows of the byte 41 for patterns that are not there\n", kRows);
    for (const int n : {1, 100, 1000}) {
        // For n = 1 nothing is repeated and the pattern is just "42"; for 100 it is 99 times 41
        // and then 42.
        const QString literal = QStringLiteral("41").repeated(n - 1) + QStringLiteral("42");
        const double grep = grepSeconds(store.path(), storedText(literal));
        std::printf("  %4d bytes: grep -c -F of the stored text %.3f s\n", n, grep);
        // Each search is set against the grep time of the same pattern length. A hit is reported,
        // because a search that stops early would give a time that means nothing.
        const auto timed = [&](const char* what, const std::function<bool()>& search) {
            const double s = bestSeconds([&] {
                if (search())
                    std::printf("unexpected hit\n");
            });
            std::printf("    %-40s %7.3f s  %5.2f x grep\n", what, s, s / grep);
        };
        timed("hex 41...42", [&] {
            return Analysis::FindHexPattern(store, 2, 0, literal).result == FindResult::Found;
        });
        // The wildcards fill the place between the first and the last byte, n - 2 of them, so a
        // pattern of one byte has no such form.
        if (n > 2) {
            const QString wild =
                QStringLiteral("41") + QStringLiteral("??").repeated(n - 2) + QStringLiteral("42");
            timed("hex 41??...??42", [&] {
                return Analysis::FindHexPattern(store, 2, 0, wild).result == FindResult::Found;
            });
        }
        // The rows hold capital A; with case folded the small letters match it, and only the final
        // b never does.
        const QString chars = QStringLiteral("a").repeated(n - 1) + QStringLiteral("b");
        timed("characters a...ab, case folded",
              [&] { return Analysis::FindCharPattern(store, 2, 0, chars, false).has_value(); });
    }
    // The window paints when 50 ms have passed at a progress call.
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    clock.start();
    const QString wild = QStringLiteral("41") + QStringLiteral("??").repeated(998) + "42";
    (void)Analysis::FindHexPattern(store, 2, 0, wild, [&] {
        // The longest gap between two calls is kept, measured from the start of the search for the
        // first one.
        longest = std::max(longest, clock.nsecsElapsed() - last);
        last = clock.nsecsElapsed();
    });
    // The stretch from the last call to the end counts as well. Without it a search that made no
    // progress call would show 0 ms.
    longest = std::max(longest, clock.nsecsElapsed() - last);
    std::printf("  longest time between two progress calls (1000 bytes with wildcards): %.1f ms\n",
                double(longest) / 1e6);
    store.closeAndRemove();
    QFile::remove(data);
}

void colourFigures(const QString& folder)
{
    // "Obarvit" of a pair whose receiver address is byte 255 of the header, on a capture dense
    // with its frames: blocks of the start byte, the sender, 252 bytes and the receiver.
    constexpr qint64 kRows = 1000000;
    const QString data = folder + QStringLiteral("/dense.SSC");
    // The frame has 2 + 252 + 1 = 255 bytes, and its filling is the start byte itself, so a header
    // could begin at almost every byte and has to be ruled out there.
    QByteArray frame = QByteArray::fromHex("6801") + QByteArray(252, '\x68') + '\x05';
    writeStore(data, kRows, [&](qint64 i) {
        QByteArray reply = frame;
        // Exchanging bytes 1 and 254 turns sender 01 and receiver 05 round, which makes the frame
        // of the opposite direction.
        std::swap(reply[1], reply[254]);
        // A block takes seven rows, so the million rows hold 142857 whole blocks, in turn reply
        // and frame, and the first row of one more.
        return std::pair{'R', i % 2 ? frame : reply};
    });
    CaptureStore store(folder + QStringLiteral("/$DATA$.TMP"));
    QFile source(data);
    source.open(QIODevice::ReadOnly);
    store.replaceWith(source);
    ProtocolDefinition p;
    // Positions in a definition count from 1: sender 2 is the byte at index 1 of the frame, and
    // receiver 255 the one at index 254.
    p.Sender = 2;
    p.Receiver = 255;
    p.StartByte = 0x68;
    const StationPair pair{0x01, 0x05, QStringLiteral("A"), QStringLiteral("B")};
    // The last argument selects the direction: false for frames from the pair's sender, true for
    // the replies.
    const QString pattern = Analysis::FrameHeaderPattern(p, pair, false);
    const QString reply = Analysis::FrameHeaderPattern(p, pair, true);
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    ColouredFrames result;
    clock.start();
    // As in searchFigures, the callback keeps the longest gap between progress calls; the stretch
    // after the last one is added when the figures are printed.
    result = Analysis::ColourFrames(store, pattern, reply, FrameColours{}, [&] {
        longest = std::max(longest, clock.nsecsElapsed() - last);
        last = clock.nsecsElapsed();
    });
    const double s = seconds(clock);
    std::printf("Obarvit with a header of %lld bytes over %lld rows: %.3f s, %lld + %lld frames, "
                "longest time between two progress calls %.1f ms\n",
                qint64(pattern.size() / 2), kRows, s, result.senderFrames, result.receiverFrames,
                double(std::max(longest, clock.nsecsElapsed() - last)) / 1e6);
    store.closeAndRemove();
    QFile::remove(data);
}

void definitionFigures(const QString& folder)
{
    constexpr int kSections = 100000;
    std::printf("AddrPair.def of %d sections\n", kSections);
    // The two files differ only in the Sender line, 2 or 0, so the times compare loading sections
    // that are kept with loading sections that are turned down.
    for (const bool valid : {true, false}) {
        const QString path = folder + QStringLiteral("/AddrPair.def");
        {
            // The inner block closes the file, and so writes it out, and frees the text before the
            // memory is measured.
            QFile file(path);
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            QByteArray text;
            for (int i = 0; i < kSections; ++i) {
                text += "[Protokol " + QByteArray::number(i) +
                        "]\r\nSender=" + (valid ? "2" : "0") +
                        "\r\nReceiver=3\r\nStartByte=68\r\nFormat=HEX\r\nExtendedInfo=1\r\n"
                        "LenghtType=Byte\r\nLenghtPos=4\r\nCRCType=Sum8\r\nCRCStart=2\r\n"
                        "0105=\"Řídicí stanice\",\"Měřič 5\"\r\n0107=Master,Slave\r\n";
            }
            file.write(text);
        }
        // Two starting points are taken: this one for the memory still in use with the table
        // loaded, and the next for the peak while loading.
        const long rss = statusKiB("VmRSS:");
        const long before = resetPeak();
        QElapsedTimer t;
        t.start();
        const ProtocolTable table = Analysis::LoadProtocolTable(path);
        const double s = seconds(t);
        // The table is still alive here, so the resident memory read now includes it.
        std::printf("  %-11s %.1f MB: %7.3f s, %lld protocols, peak memory +%ld KiB, with the "
                    "table loaded +%ld KiB\n",
                    valid ? "valid" : "all invalid", double(QFile(path).size()) / 1e6, s,
                    qint64(table.size()), statusKiB("VmHWM:") - before, statusKiB("VmRSS:") - rss);
        QFile::remove(path);
    }
}

void cursorFigures(const QString& folder)
{
    // One block of 16 MiB (a stream that never falls quiet) with a frame start at its first
    // byte, checked as each cursor move checks it.
    const QString data = folder + QStringLiteral("/stream.SSC");
    // One call of the callback fills the file: 16 MiB / 40 gives 419430 full rows, and the 16
    // bytes left over are dropped. Only the first row has a stamp, so the whole store is one
    // block.
    writeStore(data, (16 << 20) / kBytesPerRow, [](qint64) {
        return std::pair{'R', QByteArray(16 << 20, '\x68')};
    });
    CaptureStore store(folder + QStringLiteral("/$DATA$.TMP"));
    QFile source(data);
    source.open(QIODevice::ReadOnly);
    store.replaceWith(source);
    std::printf("Frame check at the cursor on a block of 16 MiB\n");
    // The cases put the length far behind the end of the block, or some 1750 rows into it, or
    // leave the end of the frame to be found by a checksum. The row counts show how much of the
    // block each check reads.
    for (const auto& [what, length, pos, check] :
         {std::tuple{"LenghtPos=2147483647", "Word_HL", 2147483647, "Sum8"},
          std::tuple{"LenghtPos=70000", "Byte", 70000, "Sum8"},
          std::tuple{"Block, no checksum matches", "Block", 1, "Word_LH"}}) {
        ProtocolDefinition p;
        p.ExtendedInfo = true;
        p.StartByte = 0x68;
        p.LenghtType = QLatin1String(length);
        p.LenghtPos = pos;
        p.CRCType = QLatin1String(check);
        store.resetRecordsRead();
        // Row 0 and column 2 are the first byte of the block, where the frame starts.
        const double s = bestSeconds([&] { (void)Analysis::CheckFrame(p, store, 0, 2); });
        // The counter was reset once before bestSeconds, which runs the check three times, so a
        // third of it is the count of one check. The divisor must follow the number of runs.
        std::printf("  %-30s %8.3f ms, %lld rows read\n", what, s * 1000, store.recordsRead() / 3);
    }
    store.closeAndRemove();
    QFile::remove(data);
}

} // namespace

// A folder given as argument must exist, and takes the place of the temporary one, for instance to
// measure on another disk. An AddrPair.def already in it is overwritten and in the end removed.
// Each step deletes its large data file before the next writes its own, so they never take up
// space together.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temp;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    frameListFigures(folder);
    searchFigures(folder);
    colourFigures(folder);
    definitionFigures(folder);
    cursorFigures(folder);
    return 0;
}
