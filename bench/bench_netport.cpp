// A 16 MiB burst written at full speed into a pseudo-terminal that ser2net serves: the time
// from the first byte written to the one block stored, through rfc2217:// and through tcp://,
// against a plain TCP reader of the same ser2net in the same run, and the memory used.
// Prints its figures; run build/bench/bench_netport
#include "port/device/NetSerialDevice.h"

#include "BenchSupport.h"
#include "support/Ser2Net.h"

// Qt
#include <QCoreApplication>
// std
#include <cstdio>

namespace {

constexpr qint64 kBurst = 16 * 1024 * 1024;
// Time given to ser2net to open its device once a client is connected, before the burst.
constexpr int kSettleMs = 200;
// Time given to ser2net to release its device after a client has gone.
constexpr int kReleaseMs = 1000;
// ser2net reads and sends 64 bytes at a time unless told otherwise.
const QString kServerOptions = QStringLiteral("    dev-to-net-bufsize: 65536\n");

// A plain reader: connect to the raw port, poll and read until the whole burst is in.
double plainReaderSeconds(const Ser2Net& server, const PtyPair& pty, const QByteArray& bytes)
{
    QThread::msleep(kReleaseMs);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.tcpPort());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::printf("plain reader: no connection\n");
        return 0;
    }
    QThread::msleep(kSettleMs);
    QElapsedTimer clock;
    std::thread device = Bench::writer(pty, bytes, clock);
    const QByteArray received = Bench::readUpTo(fd, bytes.size());
    const double seconds = clock.nsecsElapsed() / 1e9;
    device.join();
    ::close(fd);
    if (received != bytes)
        std::printf("plain reader: only %lld of %lld bytes\n", qint64(received.size()),
                    qint64(bytes.size()));
    return seconds;
}

// The program's receive path over a network port of the server.
Bench::ProgramRun programSeconds(const QString& port, const PtyPair& pty, const QByteArray& bytes,
                                 const QString& dir)
{
    NetSerialDevice device;
    LineSettings line;
    line.port = port;
    line.baudRate = QStringLiteral("115200");
    device.setLineSettings(line);
    QThread::msleep(kReleaseMs);
    QString reason;
    if (!device.open(&reason)) {
        std::printf("%s: %s\n", qPrintable(port), qPrintable(reason));
        return {};
    }
    QThread::msleep(kSettleMs);
    return Bench::captureBurst(device, pty, bytes, dir);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    std::printf("16 MiB burst through ser2net serving a pseudo-terminal (receive timeout 20 ms)\n");
    const Bench::TempProgramDir dir;
    const QByteArray bytes = Bench::burst(kBurst);
    std::printf("%-4s %12s | %-41s | %-41s | %10s %10s\n", "run", "plain TCP", "rfc2217://",
                "tcp://", "RSS KiB", "peak KiB");
    std::printf("%-4s %12s | %10s %5s %12s %5s %6s | %10s %5s %12s %5s %6s |\n", "", "reader",
                "received", "ratio", "stored", "ratio", "blocks", "received", "ratio", "stored",
                "ratio", "blocks");
    const long rssBefore = statusKiB("VmRSS:");
    QString config;
    for (int run = 1; run <= 5; ++run) {
        PtyPair pty;
        Ser2Net server(pty.path(), kServerOptions);
        if (!server.isRunning()) {
            std::printf("ser2net cannot be started\n");
            return 1;
        }
        config = server.config();
        const QString host = QStringLiteral("://127.0.0.1:");
        const double plain = plainReaderSeconds(server, pty, bytes);
        const Bench::ProgramRun rfc2217 = programSeconds(
            "rfc2217" + host + QString::number(server.rfc2217Port()), pty, bytes, dir.path());
        const Bench::ProgramRun tcp = programSeconds(
            "tcp" + host + QString::number(server.tcpPort()), pty, bytes, dir.path());
        const auto path = [plain](const Bench::ProgramRun& r) {
            std::printf(" %8.3f s %5.2f %10.3f s %5.2f %5d%s |", r.receivedSeconds,
                        r.receivedSeconds / plain, r.storedSeconds, r.storedSeconds / plain,
                        r.blocks, r.complete ? " " : "!");
        };
        std::printf("%-4d %10.3f s |", run, plain);
        path(rfc2217);
        path(tcp);
        std::printf(" %10ld %10ld\n", statusKiB("VmRSS:"), statusKiB("VmHWM:"));
        std::fflush(stdout);
    }
    std::printf("RSS before the runs: %ld KiB (the burst itself is %lld KiB); a stream is cut "
                "into a block per second; blocks marked ! do not hold the whole burst\n",
                rssBefore, kBurst / 1024);
    std::printf("ser2net configuration:\n%s", qPrintable(config));
    return 0;
}
