// Two 8 MiB bursts written at the same time into two pseudo-terminals, each the far end of one
// of the program's two ports, listening and forwarding: the time until every byte is stored
// against a plain reader draining both ends in the same run, whether each direction's bytes
// are stored whole and in order (and, forwarding, reached the other far end), and the memory.
// Prints its figures; run build/bench/bench_twoport
#include "BenchSupport.h"
#include "BenchTiming.h"

#include "base/core/AppDir.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "port/core/CaptureFeed.h"
#include "port/core/PortControl.h"
#include "port/device/PortDevice.h"

#include "support/PtyPair.h"

// Qt
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
// std
#include <algorithm>
#include <cstdio>
#include <thread>

namespace {

constexpr qint64 kBurst = 8 * 1024 * 1024;

// Both bursts written at once; one thread drains both slaves.
double plainReader(const QByteArray& a, const QByteArray& b, bool& complete)
{
    PtyPair one;
    PtyPair two;
    QElapsedTimer clock;
    clock.start();
    std::thread w1([&] { one.write(a); });
    std::thread w2([&] { two.write(b); });
    QByteArray got[2];
    for (QByteArray& g : got)
        g.reserve(kBurst);
    char buffer[65536];
    while (got[0].size() < kBurst || got[1].size() < kBurst) {
        pollfd fds[2] = {{one.slave(), POLLIN, 0}, {two.slave(), POLLIN, 0}};
        if (::poll(fds, 2, 5000) <= 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0)
                got[i].append(buffer, qsizetype(n));
        }
    }
    const double wall = seconds(clock);
    w1.join();
    w2.join();
    complete = got[0] == a && got[1] == b;
    return wall;
}

// The bytes of each direction ('R', 'S') in the order stored.
void storedBytes(const QString& path, QByteArray& r, QByteArray& s)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray* into = nullptr;
    CaptureRecord record;
    while (file.read(reinterpret_cast<char*>(&record), kRecordSize) == kRecordSize) {
        const QList<QByteArray> fields = record.rowText().split(',');
        if (!fields.first().isEmpty())
            into = fields.first().startsWith('R') ? &r : &s;
        for (int c = 2; into && c < fields.size() && !fields.at(c).isEmpty(); ++c)
            into->append(char(fields.at(c).toInt(nullptr, 16)));
    }
}

struct Run
{
    double received = 0; // the last byte of both bursts was read
    double wall = 0;     // every byte is stored
    bool stored = false;
    bool forwarded = true;
};

Run program(const QByteArray& a, const QByteArray& b, bool forward, const QString& dir)
{
    PtyPair one;
    PtyPair two;
    PortDevice first;
    PortDevice second;
    LineSettings line;
    line.port = one.path();
    line.baudRate = QStringLiteral("115200");
    first.setLineSettings(line);
    CaptureStore store(dir + QStringLiteral("/$DATA$.TMP"));
    CaptureWindow window(store);
    CapturePipeline pipeline(window);
    PortControl control(first, pipeline);
    control.setSecondDevice(&second);
    control.setSecondPort(two.path(), forward);
    Run run;
    if (!control.OpenPort())
        return run;
    qint64 read[2] = {0, 0};
    QElapsedTimer clock;
    // The bytes each port's feed read (rxChar tells what waits, which a held feed leaves).
    for (CaptureFeed* feed : control.findChildren<CaptureFeed*>()) {
        QObject::connect(feed, &CaptureFeed::bytesRead, [&](int port, const QByteArray& bytes) {
            read[port] += bytes.size();
            if (read[0] == kBurst && read[1] == kBurst)
                run.received = seconds(clock);
        });
    }

    clock.start();
    std::thread w1([&] { one.write(a); });
    std::thread w2([&] { two.write(b); });
    // Forwarding: each far end takes the other one's bytes.
    QByteArray at1;
    QByteArray at2;
    std::thread r1;
    std::thread r2;
    if (forward) {
        r1 = std::thread([&] { at1 = Bench::readUpTo(one.master(), kBurst); });
        r2 = std::thread([&] { at2 = Bench::readUpTo(two.master(), kBurst); });
    }
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if ((read[0] == kBurst && read[1] == kBurst && pipeline.idle()) || clock.elapsed() > 60000)
            loop.quit();
    });
    check.start(1);
    loop.exec();
    run.wall = seconds(clock);
    w1.join();
    w2.join();
    if (forward) {
        r1.join();
        r2.join();
        run.forwarded = at1 == b && at2 == a;
    }
    control.ClosePort();
    QByteArray r;
    QByteArray s;
    storedBytes(store.path(), r, s);
    run.stored = r == a && s == b;
    store.closeAndRemove();
    return run;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const Bench::TempProgramDir dir;
    const QByteArray a = Bench::burst(kBurst);
    // The other direction's bytes differ from the first one's.
    QByteArray b = a;
    std::reverse(b.begin(), b.end());

    std::printf("Two 8 MiB bursts at once into two pseudo-terminals (receive timeout 20 ms)\n");
    std::printf("%-4s %-11s %9s %10s %7s %9s %7s %8s %10s %9s %10s %10s\n", "run", "mode",
                "plain s", "received s", "ratio", "stored s", "ratio", "stored", "forwarded",
                "plain ok", "RSS KiB", "peak KiB");
    for (int i = 1; i <= 3; ++i) {
        for (const bool forward : {false, true}) {
            bool plainOk = false;
            const double plain = plainReader(a, b, plainOk);
            const Run run = program(a, b, forward, dir.path());
            std::printf("%-4d %-11s %9.3f %10.3f %7.2f %9.3f %7.2f %8s %10s %9s %10ld %10ld\n", i,
                        forward ? "forwarding" : "listening", plain, run.received,
                        run.received / plain, run.wall, run.wall / plain, run.stored ? "yes" : "NO",
                        forward ? (run.forwarded ? "yes" : "NO") : "-", plainOk ? "yes" : "NO",
                        statusKiB("VmRSS:"), statusKiB("VmHWM:"));
            std::fflush(stdout);
        }
    }
    return 0;
}
