// A 16 MiB burst written at full speed into a pseudo-terminal: the time from the first byte
// written to the one block stored in the capture store and the recording file, against a
// plain reader draining the same burst; the CPU time of the process in both (the far side's
// writer thread included in both, the program's reading thread too) and the memory used.
// Prints its figures; run build/bench/bench_pty
#include "base/core/AppDir.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "capture/core/Recording.h"
#include "port/core/CaptureFeed.h"
#include "port/device/PortDevice.h"

#include "BenchSupport.h"
#include "BenchTiming.h"

// Qt
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
// std
#include <cstdio>
#include <thread>

namespace {

constexpr qint64 kBurst = 16 * 1024 * 1024;

struct Times
{
    double wall = 0;
    double cpu = 0;
};

// A plain reader: poll and read on the slave until the whole burst is in.
Times plainReader(const QByteArray& bytes)
{
    PtyPair pty;
    QByteArray received;
    received.reserve(bytes.size());
    QElapsedTimer clock;
    const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    std::thread device = Bench::writer(pty, bytes, clock);
    char buffer[65536];
    while (received.size() < bytes.size()) {
        pollfd fd{pty.slave(), POLLIN, 0};
        if (::poll(&fd, 1, 5000) <= 0)
            break;
        const ssize_t n = ::read(pty.slave(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        received.append(buffer, qsizetype(n));
    }
    const Times times{clock.nsecsElapsed() / 1e9, cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu};
    device.join();
    if (received != bytes)
        std::printf("plain reader: only %lld of %lld bytes\n", qint64(received.size()),
                    qint64(bytes.size()));
    return times;
}

// The bytes of the single block in a file of records, or an empty array when the rows are not
// one block.
QByteArray storedBlock(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() % kRecordSize != 0)
        return {};
    QByteArray bytes;
    bytes.reserve(kBurst);
    CaptureRecord record;
    for (qint64 r = 0; file.read(reinterpret_cast<char*>(&record), kRecordSize) == kRecordSize;
         ++r) {
        const QByteArray text = record.rowText();
        const QList<QByteArray> fields = text.split(',');
        if (fields.size() != 42 || (r == 0) == fields.first().isEmpty())
            return {};
        for (int c = 2; c < 42 && !fields.at(c).isEmpty(); ++c)
            bytes.append(char(fields.at(c).toInt(nullptr, 16)));
    }
    return bytes;
}

struct ProgramRun
{
    double receivedSeconds = 0; // the last byte is among the pending bytes
    Times stored;               // the block is in the capture store and the recording file
    bool complete = false;
};

// The program's receive path: the system port on the slave, the pipeline with its 20 ms
// receive timeout, the capture store and a recording.
ProgramRun program(const QByteArray& bytes, const QString& dir)
{
    PtyPair pty;
    PortDevice device;
    LineSettings line;
    line.port = pty.path();
    line.baudRate = QStringLiteral("115200");
    device.setLineSettings(line);
    CaptureStore store(dir + QStringLiteral("/$DATA$.TMP"));
    CaptureWindow window(store);
    CapturePipeline pipeline(window);
    ProgramRun run;
    QElapsedTimer clock;
    // Connected before the pipeline, which reads all that is announced.
    qint64 announced = 0;
    QObject::connect(&device, &SerialDevice::rxChar, [&](qint64 count) {
        announced += count;
        if (announced == bytes.size())
            run.receivedSeconds = clock.nsecsElapsed() / 1e9;
    });
    CaptureFeed feed(device, pipeline, 0);
    Recorder recorder(store, nullptr);
    const QString recording = dir + QStringLiteral("/recording.SSC");
    recorder.StartRecording(recording, 0);
    if (!device.open())
        return {};

    QEventLoop loop;
    // A line that pauses longer than the timeout splits the burst: it ends with its last byte.
    qint64 stored = 0;
    QObject::connect(&pipeline, &CapturePipeline::blockReceived, &loop,
                     [&](const QByteArray& block) {
                         stored += block.size();
                         if (stored >= bytes.size())
                             loop.quit();
                     });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    std::atomic<bool> written = false;
    std::thread farSide = Bench::writer(pty, bytes, clock, &written);
    loop.exec();
    run.stored = {clock.nsecsElapsed() / 1e9, cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu};
    device.close();
    // What the program did not take in time is drained, so that the writer can end.
    while (!written)
        pty.drainSlave();
    farSide.join();
    recorder.StopRecording();
    run.complete = storedBlock(store.path()) == bytes && storedBlock(recording) == bytes;
    store.closeAndRemove();
    QFile::remove(recording);
    return run;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    App::SetAppDir(dir.path());
    App::OpenProgramSettings();
    const QByteArray bytes = Bench::burst(kBurst);

    std::printf("16 MiB burst through a pseudo-terminal (receive timeout 20 ms), recorded\n");
    std::printf("%-4s %-19s %9s %-19s %7s %13s %7s %9s %10s %10s\n", "run", "plain reader", "",
                "block stored", "", "received", "ratio", "complete", "RSS KiB", "peak KiB");
    std::printf("%-4s %9s %9s %9s %9s %9s %9s\n", "", "wall s", "CPU s", "wall s", "CPU s",
                "wall x", "CPU x");
    const long rssBefore = statusKiB("VmRSS:");
    for (int run = 1; run <= 5; ++run) {
        const Times plain = plainReader(bytes);
        const ProgramRun prog = program(bytes, dir.path());
        std::printf("%-4d %9.3f %9.3f %9.3f %9.3f %9.2f %9.2f %11.3f s %7.2f %9s %10ld %10ld\n",
                    run, plain.wall, plain.cpu, prog.stored.wall, prog.stored.cpu,
                    prog.stored.wall / plain.wall, prog.stored.cpu / plain.cpu,
                    prog.receivedSeconds, prog.receivedSeconds / plain.wall,
                    prog.complete ? "yes" : "NO", statusKiB("VmRSS:"), statusKiB("VmHWM:"));
    }
    std::printf("RSS before the runs: %ld KiB (the burst itself is %lld KiB)\n", rssBefore,
                kBurst / 1024);
    return 0;
}
