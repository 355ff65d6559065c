// The whole program as a user starts it: offscreen, a port profile naming a pseudo-terminal
// that is opened at start, and a recording started from the command line
// ("LOGTOFILE 0 <file>"); and as an unattended recorder ("--headless -p <pty> -r <file>
// --text-log <file>"). A 16 MiB burst is written at full speed into the pseudo-terminal;
// beside it, in the same run, a plain reader (head -c) drains the same burst from another
// pseudo-terminal. Prints wall time, CPU time and peak resident memory of both.
//
// The program takes a machine-wide single-instance lock (an abstract socket, one per network
// namespace), so run the benchmark in a namespace of its own, as root:
//     unshare -n build/bench/bench_program
#include "BenchSupport.h"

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
#include <cstdio>
#include <thread>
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

// Whether the process holds the device open.
bool holds(qint64 pid, const QString& device)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System))
        if (fd.symLinkTarget() == device)
            return true;
    return false;
}

// The program's capture store in dir once it exists (the window's or a headless recorder's).
QString storeIn(const QTemporaryDir& dir)
{
    const QStringList stores =
        QDir(dir.path()).entryList({QStringLiteral("$DATA$*.TMP")}, QDir::Files);
    return stores.isEmpty() ? QString() : dir.filePath(stores.first());
}

Figures program(const QString& binary, const QByteArray& bytes, bool headless)
{
    QTemporaryDir dir;
    PtyPair pty;
    const QByteArray port = pty.path().toLocal8Bit();
    writeFile(dir.filePath(QStringLiteral("PortProfiles.INI")),
              "[Bench]\r\nCPSET_PORT=" + port + "\r\nCPSET_BAUD=115200\r\nCPSET_TIMEOUT=20\r\n");
    writeFile(dir.filePath(QStringLiteral("SerScope.INI")),
              "[Booleans]\r\nOpen=1\r\nShowChangesDlgAfterUpdate=0\r\n[Strings]\r\n"
              "LastProfil=Bench\r\n[AddPorts]\r\n" +
                  port + "=TRUE\r\n");
    const QString recording = dir.filePath(QStringLiteral("burst.SSC"));
    const QStringList arguments =
        headless ? QStringList{QStringLiteral("--headless"),
                               QStringLiteral("-p"),
                               pty.path(),
                               QStringLiteral("-r"),
                               recording,
                               QStringLiteral("--text-log"),
                               dir.filePath(QStringLiteral("burst.log"))}
                 : QStringList{QStringLiteral("LOGTOFILE"), QStringLiteral("0"), recording};

    QProcess serscope;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SERSCOPE_APPDIR"), dir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    serscope.setProcessEnvironment(env);
    serscope.setProcessChannelMode(QProcess::ForwardedChannels);
    serscope.start(binary, arguments);
    if (!serscope.waitForStarted())
        return {};
    const qint64 pid = serscope.processId();
    QElapsedTimer waited;
    waited.start();
    while (!(QFile::exists(recording) && holds(pid, pty.path())) && waited.elapsed() < 20000)
        QThread::msleep(20);
    QThread::msleep(500); // idle
    const QString store = storeIn(dir);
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
    serscope.terminate();
    if (!serscope.waitForFinished(20000))
        serscope.kill();
    return f;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QString binary =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(SERSCOPE_BINARY);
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
        }
    }
    std::printf("The burst is %lld KiB; CPU times of SerScope have a resolution of 10 ms.\n",
                kBurst / 1024);
    return 0;
}
