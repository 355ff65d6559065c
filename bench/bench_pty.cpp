// A 16 MiB burst written at full speed into a pseudo-terminal: the time from the first byte
// written to the one block stored, against a plain reader draining the same burst, and the
// memory used. Prints its figures; run build/bench/bench_pty
#include "app/core/AppDir.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "port/core/QtSerialDevice.h"

#include "support/PtyPair.h"

// Qt
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
// std
#include <atomic>
#include <cstdio>
#include <thread>

namespace {

constexpr qint64 kBurst = 16 * 1024 * 1024;

long statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLong();
    return -1;
}

QByteArray burst()
{
    QByteArray bytes(kBurst, '\0');
    quint32 x = 2463534242u;
    for (char& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = char(x);
    }
    return bytes;
}

// Writes the burst on the device side as fast as the terminal takes it; started is the moment
// of the first write.
std::thread writer(const PtyPair& pty, const QByteArray& bytes, QElapsedTimer& started)
{
    started.start();
    return std::thread([&pty, &bytes] { pty.write(bytes); });
}

// A plain reader: poll and read on the slave until the whole burst is in.
double plainReaderSeconds(const QByteArray& bytes)
{
    PtyPair pty;
    QByteArray received;
    received.reserve(bytes.size());
    QElapsedTimer clock;
    std::thread device = writer(pty, bytes, clock);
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
    const double seconds = clock.nsecsElapsed() / 1e9;
    device.join();
    if (received != bytes)
        std::printf("plain reader: only %lld of %lld bytes\n", qint64(received.size()),
                    qint64(bytes.size()));
    return seconds;
}

// The stored bytes of the single block, or an empty array when the rows are not one block.
QByteArray storedBlock(const CaptureStore& store)
{
    QByteArray bytes;
    bytes.reserve(kBurst);
    for (qint64 r = 0; r < store.rowCount(); ++r) {
        const QByteArray text = store.read(r).rowText();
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
    double storedSeconds = 0;   // the block is in the capture store
    bool complete = false;
};

// The program's receive path: the system port on the slave, the pipeline with its 20 ms
// receive timeout, the capture store.
ProgramRun programSeconds(const QByteArray& bytes, const QString& dir)
{
    PtyPair pty;
    QtSerialDevice device;
    LineSettings line;
    line.port = pty.path();
    line.baudRate = QStringLiteral("115200");
    device.setLineSettings(line);
    CaptureStore store(dir + QStringLiteral("/$DATA$.TMP"));
    CaptureWindow window(store);
    CapturePipeline pipeline(window);
    pipeline.setDevice(&device);
    if (!device.open())
        return {};

    ProgramRun run;
    QElapsedTimer clock;
    // Connected after the pipeline, so it sees the bytes the pipeline has just taken.
    QObject::connect(&device, &SerialDevice::rxChar, [&] {
        if (pipeline.PendingBytes().size() == bytes.size())
            run.receivedSeconds = clock.nsecsElapsed() / 1e9;
    });
    QEventLoop loop;
    QObject::connect(&pipeline, &CapturePipeline::blockAppended, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    std::thread farSide = writer(pty, bytes, clock);
    loop.exec();
    run.storedSeconds = clock.nsecsElapsed() / 1e9;
    farSide.join();
    device.close();
    run.complete = storedBlock(store) == bytes;
    store.closeAndRemove();
    return run;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    App::SetAppDir(dir.path());
    App::OpenProgramSettings();
    const QByteArray bytes = burst();

    std::printf("16 MiB burst through a pseudo-terminal (receive timeout 20 ms)\n");
    std::printf("%-4s %13s %13s %7s %13s %7s %9s %10s %10s\n", "run", "plain reader", "received",
                "ratio", "block stored", "ratio", "complete", "RSS KiB", "peak KiB");
    const long rssBefore = statusKiB("VmRSS:");
    for (int run = 1; run <= 5; ++run) {
        const double plain = plainReaderSeconds(bytes);
        const ProgramRun program = programSeconds(bytes, dir.path());
        std::printf("%-4d %11.3f s %11.3f s %7.2f %11.3f s %7.2f %9s %10ld %10ld\n", run, plain,
                    program.receivedSeconds, program.receivedSeconds / plain, program.storedSeconds,
                    program.storedSeconds / plain, program.complete ? "yes" : "NO",
                    statusKiB("VmRSS:"), statusKiB("VmHWM:"));
    }
    std::printf("RSS before the runs: %ld KiB (the burst itself is %lld KiB)\n", rssBefore,
                kBurst / 1024);
    return 0;
}
