// The whole program as a user starts it: offscreen with its window shown, a port profile
// naming pseudo-terminals that are opened at start, and a recording started from the command
// line ("LOGTOFILE 0 <file>") or as an unattended recorder ("--headless -p <pty> -r <file>
// --text-log <file>"). Three cases:
//  - burst: a 16 MiB burst written at full speed into the pseudo-terminal; beside it, in the
//    same run, a plain reader (head -c) drains the same burst from another pseudo-terminal.
//    Wall time, CPU time and peak resident memory of both.
//  - frames: 8-byte frames at a steady pace against the receive timeout (every 25 ms at 20 ms,
//    10 ms at 2 ms, 3.3 ms at 1 ms): the blocks recorded for them and the program's CPU load.
//  - modbus: two ports passing a Modbus-like exchange through (8-byte requests, 25-byte
//    replies, receive timeout 2 ms) against a plain forwarder between two other pairs: the
//    round-trip times, median and 99th percentile.
//
// The program takes a machine-wide single-instance lock (an abstract socket, one per network
// namespace), so run the benchmark in a namespace of its own, as root:
//     unshare -n build/bench/bench_program [SerScope binary] [burst|frames|modbus]
#include "BenchSupport.h"

#include "support/ProgramProcess.h"

// Qt
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
// std
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>
// POSIX
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

constexpr qint64 kBurst = 16 * 1024 * 1024;
constexpr qint64 kRecordSize = 270;
constexpr qint64 kRows = (kBurst + 39) / 40;

struct Figures
{
    double wall = 0; // the program: until the block is in the store and the recording file
    double cpu = 0;  // the program: until it is idle again
    long idleKiB = 0;
    long peakKiB = 0;
    bool complete = false;
};

long statusKiB(qint64 pid, const char* field)
{
    return statusKiB(field, QStringLiteral("/proc/%1/status").arg(pid));
}

double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name in parentheses: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) /
           double(sysconf(_SC_CLK_TCK));
}

// head -c on the slave of its own pseudo-terminal pair.
Figures plainReader(const QByteArray& bytes)
{
    PtyPair pty;
    const QByteArray count = QByteArray::number(kBurst);
    const QByteArray path = pty.path().toLocal8Bit();
    char* argv[] = {const_cast<char*>("head"), const_cast<char*>("-c"),
                    const_cast<char*>(count.data()), const_cast<char*>(path.data()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "head", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return {};
    QThread::msleep(200); // head has opened the slave
    QElapsedTimer clock;
    clock.start();
    std::thread writer([&pty, &bytes] { pty.write(bytes); });
    // The peak is sampled while it runs: the one the kernel reports at its end includes the
    // spawning process's memory from before the exec.
    int status = 0;
    rusage usage{};
    Figures f;
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        f.peakKiB = std::max(f.peakKiB, statusKiB(pid, "VmHWM:"));
        QThread::usleep(500);
    }
    f.wall = clock.nsecsElapsed() / 1e9;
    writer.join();
    f.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    f.complete = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return f;
}

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// The program's capture store in dir once it exists (the window's or a headless recorder's).
QString storeIn(const QTemporaryDir& dir)
{
    const QStringList stores =
        QDir(dir.path()).entryList({QStringLiteral("$DATA$*.TMP")}, QDir::Files);
    return stores.isEmpty() ? QString() : dir.filePath(stores.first());
}

// The program in a temporary program folder, started with the port profile "Bench" (the
// lines after its section head), recording into recording from the command line; headless,
// as an unattended recorder of the first port.
struct Program
{
    QTemporaryDir dir;
    QProcess process;
    qint64 pid = 0;
    QString recording = dir.filePath(QStringLiteral("bench.SSC"));
    QString store;

    // Waits until the program holds every port and records; false when it does not.
    bool start(const QString& binary, const QByteArray& profile, const QStringList& ports,
               bool headless = false)
    {
        QByteArray added;
        for (const QString& port : ports)
            added += port.toLocal8Bit() + "=TRUE\r\n";
        writeFile(dir.filePath(QStringLiteral("PortProfiles.INI")), "[Bench]\r\n" + profile);
        writeFile(dir.filePath(QStringLiteral("SerScope.INI")),
                  "[Booleans]\r\nOpen=1\r\nShowChangesDlgAfterUpdate=0\r\n[Strings]\r\n"
                  "LastProfil=Bench\r\n[AddPorts]\r\n" +
                      added);
        const QStringList arguments =
            headless ? QStringList{QStringLiteral("--headless"),
                                   QStringLiteral("-p"),
                                   ports.first(),
                                   QStringLiteral("-r"),
                                   recording,
                                   QStringLiteral("--text-log"),
                                   dir.filePath(QStringLiteral("bench.log"))}
                     : QStringList{QStringLiteral("LOGTOFILE"), QStringLiteral("0"), recording};
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("SERSCOPE_APPDIR"), dir.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(binary, arguments);
        if (!process.waitForStarted())
            return false;
        pid = process.processId();
        QElapsedTimer waited;
        waited.start();
        const auto ready = [&] {
            return QFile::exists(recording) &&
                   std::all_of(ports.begin(), ports.end(),
                               [&](const QString& port) { return processHolds(pid, port); });
        };
        while (!ready() && waited.elapsed() < 20000)
            QThread::msleep(20);
        QThread::msleep(500); // idle
        store = storeIn(dir);
        return ready();
    }
    ~Program()
    {
        process.terminate();
        if (!process.waitForFinished(20000))
            process.kill();
    }
};

Figures program(const QString& binary, const QByteArray& bytes, bool headless)
{
    PtyPair pty;
    Program serscope;
    if (!serscope.start(binary,
                        "CPSET_PORT=" + pty.path().toLocal8Bit() +
                            "\r\nCPSET_BAUD=115200\r\nCPSET_TIMEOUT=20\r\n",
                        {pty.path()}, headless))
        return {};
    const qint64 pid = serscope.pid;
    const QString& recording = serscope.recording;
    const QString& store = serscope.store;
    Figures f;
    f.idleKiB = statusKiB(pid, "VmRSS:");
    const double cpu = cpuSeconds(pid);

    QElapsedTimer clock;
    clock.start();
    std::thread writer([&pty, &bytes] { pty.write(bytes); });
    const qint64 size = kRows * kRecordSize;
    while ((QFileInfo(store).size() < size || QFileInfo(recording).size() < size) &&
           clock.elapsed() < 60000)
        QThread::usleep(500);
    f.wall = clock.nsecsElapsed() / 1e9;
    // The block is stored; the rest of its handling (views, terminal) ends when the program
    // uses no more CPU for a while.
    for (double last = -1; cpuSeconds(pid) != last && clock.elapsed() < 60000;) {
        last = cpuSeconds(pid);
        QThread::msleep(300);
    }
    f.cpu = cpuSeconds(pid) - cpu;
    f.peakKiB = statusKiB(pid, "VmHWM:");
    writer.join();
    f.complete = QFileInfo(store).size() == size && QFileInfo(recording).size() == size;
    return f;
}

void burst(const QString& binary)
{
    const QByteArray bytes = Bench::burst(kBurst);
    for (const bool headless : {false, true}) {
        std::printf(headless ? "16 MiB burst through a pseudo-terminal: SerScope --headless "
                               "recording it with --text-log against head -c\n"
                             : "16 MiB burst through a pseudo-terminal: SerScope recording it "
                               "(LOGTOFILE) against head -c\n");
        std::printf("%-4s %-29s %-45s %9s\n", "run", "plain reader",
                    "SerScope (stored; CPU until idle)", "ratios");
        std::printf("%-4s %8s %8s %10s %8s %8s %10s %10s %8s %5s %5s\n", "", "wall s", "CPU s",
                    "peak KiB", "wall s", "CPU s", "idle KiB", "peak KiB", "rise KiB", "wall",
                    "CPU");
        for (int run = 1; run <= 3; ++run) {
            const Figures plain = plainReader(bytes);
            const Figures prog = program(binary, bytes, headless);
            std::printf("%-4d %8.3f %8.3f %10ld %8.3f %8.3f %10ld %10ld %8ld %5.2f %5.2f%s\n", run,
                        plain.wall, plain.cpu, plain.peakKiB, prog.wall, prog.cpu, prog.idleKiB,
                        prog.peakKiB, prog.peakKiB - prog.idleKiB, prog.wall / plain.wall,
                        prog.cpu / std::max(plain.cpu, 0.001),
                        plain.complete && prog.complete ? "" : "  INCOMPLETE");
            std::fflush(stdout);
        }
    }
    std::printf("The burst is %lld KiB; CPU times of SerScope have a resolution of 10 ms.\n",
                kBurst / 1024);
}

// The blocks of a file of rows: rows whose first cell holds a time stamp.
qint64 blocksRecorded(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    qint64 blocks = 0;
    char record[kRecordSize];
    while (file.read(record, kRecordSize) == kRecordSize)
        blocks += record[0] > 0 && record[1] != ',';
    return blocks;
}

void frames(const QString& binary)
{
    struct Pace
    {
        int periodUs;
        int timeoutMs;
        int count;
    };
    std::printf("8-byte frames at a steady pace into a pseudo-terminal, the window shown "
                "(offscreen): blocks recorded and SerScope's CPU load while they come\n");
    std::printf("%-10s %-10s %7s %8s %8s %9s %10s\n", "every ms", "timeout ms", "frames", "blocks",
                "frames/s", "CPU %", "idle CPU %");
    for (const Pace pace : {Pace{25000, 20, 400}, Pace{10000, 2, 1000}, Pace{3300, 1, 3000}}) {
        PtyPair pty;
        Program serscope;
        if (!serscope.start(binary,
                            "CPSET_PORT=" + pty.path().toLocal8Bit() +
                                "\r\nCPSET_BAUD=115200\r\nCPSET_TIMEOUT=" +
                                QByteArray::number(pace.timeoutMs) + "\r\n",
                            {pty.path()})) {
            std::printf("SerScope did not start\n");
            return;
        }
        // The load with the port open and nothing coming.
        const double idleFrom = cpuSeconds(serscope.pid);
        QThread::msleep(2000);
        const double idle = (cpuSeconds(serscope.pid) - idleFrom) / 2;
        const double cpu = cpuSeconds(serscope.pid);
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < pace.count; ++i) {
            char frame[8] = {'F', char(i >> 8), char(i), 3, 4, 5, 6, '\n'};
            pty.write(QByteArray(frame, 8));
            // At least the period apart, however late the thread wakes.
            std::this_thread::sleep_for(std::chrono::microseconds(pace.periodUs));
        }
        const double wall = clock.nsecsElapsed() / 1e9;
        const double used = cpuSeconds(serscope.pid) - cpu;
        QThread::msleep(300); // the last frame is formed and recorded
        std::printf("%-10.1f %-10d %7d %8lld %8.1f %9.1f %10.1f\n", pace.periodUs / 1000.0,
                    pace.timeoutMs, pace.count,
                    static_cast<long long>(blocksRecorded(serscope.recording)), pace.count / wall,
                    100 * used / wall, 100 * idle);
        std::fflush(stdout);
    }
}

// Round trips of polls between two far ends joined by a forwarder: the master writes a request
// to its pseudo-terminal and waits for the reply on it, the slave answers on the other one.
// Returns the times in microseconds, sorted.
std::vector<double> roundTrips(const PtyPair& master, const PtyPair& slave, int count)
{
    constexpr qsizetype kRequest = 8;
    constexpr qsizetype kReply = 25;
    std::atomic<bool> stop = false;
    std::thread device([&] {
        while (!stop) {
            const QByteArray request = slave.read(kRequest, 200);
            if (request.size() == kRequest)
                slave.write(QByteArray(kReply, char(request.at(0))));
        }
    });
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer clock;
        clock.start();
        master.write(QByteArray(kRequest, char(i)));
        if (master.read(kReply, 2000).size() != kReply)
            break;
        times.push_back(clock.nsecsElapsed() / 1e3);
        QThread::msleep(5); // the next poll: quiet longer than the receive timeout
    }
    stop = true;
    device.join();
    std::sort(times.begin(), times.end());
    return times;
}

double percentile(const std::vector<double>& sorted, double p)
{
    return sorted.empty() ? -1 : sorted[std::min(sorted.size() - 1, size_t(p * sorted.size()))];
}

void modbus(const QString& binary)
{
    constexpr int kPolls = 1000;
    std::printf("Modbus-like polls (8-byte request, 25-byte reply) through two pseudo-terminal "
                "pairs: SerScope passing them through (receive timeout 2 ms, window shown) "
                "against a plain forwarder\n");
    std::printf("%-4s %-19s %-19s %-19s\n", "run", "plain median/p99 us", "SerScope median/p99",
                "gain median/p99 us");
    for (int run = 1; run <= 3; ++run) {
        // The plain forwarder copies between the far ends' slaves on a thread of its own.
        PtyPair plainMaster;
        PtyPair plainSlave;
        std::atomic<bool> stop = false;
        std::thread forwarder([&] {
            char buffer[4096];
            while (!stop) {
                pollfd fds[2] = {{plainMaster.slave(), POLLIN, 0}, {plainSlave.slave(), POLLIN, 0}};
                if (::poll(fds, 2, 100) <= 0)
                    continue;
                for (int i = 0; i < 2; ++i) {
                    if (!(fds[i].revents & POLLIN))
                        continue;
                    const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                    if (n > 0 && ::write(fds[1 - i].fd, buffer, size_t(n)) != n)
                        return;
                }
            }
        });
        const std::vector<double> plain = roundTrips(plainMaster, plainSlave, kPolls);
        stop = true;
        forwarder.join();

        PtyPair master;
        PtyPair slave;
        Program serscope;
        if (!serscope.start(binary,
                            "CPSET_PORT=" + master.path().toLocal8Bit() +
                                "\r\nCPSET_PORT2=" + slave.path().toLocal8Bit() +
                                "\r\nCPSET_Preposilat=1\r\nCPSET_BAUD=115200\r\n"
                                "CPSET_TIMEOUT=2\r\n",
                            {master.path(), slave.path()})) {
            std::printf("SerScope did not start\n");
            return;
        }
        const std::vector<double> through = roundTrips(master, slave, kPolls);
        std::printf("%-4d %9.0f %9.0f %9.0f %9.0f %9.0f %9.0f%s\n", run, percentile(plain, 0.5),
                    percentile(plain, 0.99), percentile(through, 0.5), percentile(through, 0.99),
                    percentile(through, 0.5) - percentile(plain, 0.5),
                    percentile(through, 0.99) - percentile(plain, 0.99),
                    int(through.size()) == kPolls && int(plain.size()) == kPolls ? ""
                                                                                 : "  INCOMPLETE");
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString binary =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(SERSCOPE_BINARY);
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (only.isEmpty() || only == QLatin1String("burst"))
        burst(binary);
    if (only.isEmpty() || only == QLatin1String("frames"))
        frames(binary);
    if (only.isEmpty() || only == QLatin1String("modbus"))
        modbus(binary);
    return 0;
}
