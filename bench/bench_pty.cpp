// A 16 MiB burst written at full speed into a pseudo-terminal: the time from the first byte
// written to the one block stored, against a plain reader draining the same burst, and the
// memory used. Prints its figures; run build/bench/bench_pty
#include "port/core/QtSerialDevice.h"

#include "BenchSupport.h"

// Qt
#include <QCoreApplication>
// std
#include <cstdio>

namespace {

constexpr qint64 kBurst = 16 * 1024 * 1024;

// A plain reader: poll and read on the slave until the whole burst is in.
double plainReaderSeconds(const QByteArray& bytes)
{
    PtyPair pty;
    QElapsedTimer clock;
    std::thread device = Bench::writer(pty, bytes, clock);
    const QByteArray received = Bench::readUpTo(pty.slave(), bytes.size());
    const double seconds = clock.nsecsElapsed() / 1e9;
    device.join();
    if (received != bytes)
        std::printf("plain reader: only %lld of %lld bytes\n", qint64(received.size()),
                    qint64(bytes.size()));
    return seconds;
}

// The program's receive path: the system port on the slave, the pipeline with its 20 ms
// receive timeout, the capture store.
Bench::ProgramRun programSeconds(const QByteArray& bytes, const QString& dir)
{
    PtyPair pty;
    QtSerialDevice device;
    LineSettings line;
    line.port = pty.path();
    line.baudRate = QStringLiteral("115200");
    device.setLineSettings(line);
    if (!device.open())
        return {};
    return Bench::captureBurst(device, pty, bytes, dir);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const Bench::TempProgramDir dir;
    const QByteArray bytes = Bench::burst(kBurst);

    std::printf("16 MiB burst through a pseudo-terminal (receive timeout 20 ms)\n");
    std::printf("%-4s %13s %13s %7s %13s %7s %9s %10s %10s\n", "run", "plain reader", "received",
                "ratio", "block stored", "ratio", "complete", "RSS KiB", "peak KiB");
    const long rssBefore = statusKiB("VmRSS:");
    for (int run = 1; run <= 5; ++run) {
        const double plain = plainReaderSeconds(bytes);
        const Bench::ProgramRun program = programSeconds(bytes, dir.path());
        std::printf("%-4d %11.3f s %11.3f s %7.2f %11.3f s %7.2f %9s %10ld %10ld\n", run, plain,
                    program.receivedSeconds, program.receivedSeconds / plain, program.storedSeconds,
                    program.storedSeconds / plain, program.complete ? "yes" : "NO",
                    statusKiB("VmRSS:"), statusKiB("VmHWM:"));
    }
    std::printf("RSS before the runs: %ld KiB (the burst itself is %lld KiB)\n", rssBefore,
                kBurst / 1024);
    return 0;
}
