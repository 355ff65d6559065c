#include "port/SendingFixture.h"
#include "port/device/PortDevice.h"

#include "support/ComPortServer.h"
#include "support/TcpServer.h"

// Qt
#include <QProcess>
#include <QtTest>
// std
#include <cerrno>
#include <cstring>
// POSIX
#include <net/if.h>
#include <netdb.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Network ports served on this machine, on a machine whose only addresses are loopback ones
// (an offline laptop running ser2net). Each row runs again in a process of its own, in a
// network namespace with only lo up; the variable below tells that process it is the one.
namespace {

const char* const kInNamespace = "SERSCOPE_TEST_LOOPBACK_ONLY";

bool inNamespace()
{
    return qEnvironmentVariableIsSet(kInNamespace);
}

// errno of unshare(CLONE_NEWNET) in a child process, 0 when it succeeds.
int namespaceError()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(::unshare(CLONE_NEWNET) == 0 ? 0 : errno);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return ECHILD;
    return WEXITSTATUS(status);
}

// Puts this thread, and the threads it starts, into a new network namespace with lo up.
QString enterLoopbackOnlyNamespace()
{
    if (::unshare(CLONE_NEWNET) != 0)
        return QStringLiteral("unshare: ") + QString::fromLocal8Bit(std::strerror(errno));
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    return up ? QString()
              : QStringLiteral("lo up: ") + QString::fromLocal8Bit(std::strerror(error));
}

// Whether a lookup restricted to the kinds of address the machine has configured finds
// 127.0.0.1, as gensio's own lookup is.
bool configuredLookupFindsLoopback()
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const bool any = ::getaddrinfo("127.0.0.1", nullptr, &hints, &found) == 0;
    if (found)
        ::freeaddrinfo(found);
    return any;
}

// The received block of bytes the server sends, and a composer send reaching the server.
template <typename Server> void exchangeBytes(Server& server, SessionFixture<PortDevice>& f)
{
    QVERIFY(server.send("far end"));
    QTRY_COMPARE(f.blocks(), (QList<CapturedBlock>{{'R', "far end"}}));
    QCOMPARE(f.session.composer().SendBytes(QStringLiteral("6E656172"), false, false), 4);
    QTRY_COMPARE(server.received(), QByteArray("near"));
}

} // namespace

class TestNetPortOffline : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (inNamespace()) {
            const QString failure = enterLoopbackOnlyNamespace();
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QVERIFY2(!configuredLookupFindsLoopback(),
                     "The namespace has an address besides lo's: the test would not show the "
                     "fault");
            return;
        }
        if (::geteuid() != 0)
            QSKIP("Needs root: each case runs in a network namespace of its own (unshare -n)");
        if (const int error = namespaceError(); error != 0)
            QSKIP(qPrintable(QStringLiteral("No network namespace can be made here (unshare -n: ") +
                             QString::fromLocal8Bit(std::strerror(error)) + u')'));
    }

    void aServerOnThisMachineIsReachedByEveryLoopbackName_data()
    {
        QTest::addColumn<QString>("name");   // %1 is the server's port
        QTest::addColumn<QString>("listen"); // the server's address
        QTest::newRow("tcp 127.0.0.1") << "tcp://127.0.0.1:%1"
                                       << "127.0.0.1";
        QTest::newRow("tcp localhost") << "tcp://localhost:%1"
                                       << "127.0.0.1";
        QTest::newRow("rfc2217 127.0.0.1") << "rfc2217://127.0.0.1:%1"
                                           << "127.0.0.1";
        QTest::newRow("tcp IPv6 loopback") << "tcp://[::1]:%1"
                                           << "::1";
    }
    void aServerOnThisMachineIsReachedByEveryLoopbackName()
    {
        if (!inNamespace()) {
            runInNamespace();
            return;
        }
        QFETCH(QString, name);
        QFETCH(QString, listen);
        SessionFixture<PortDevice> f;
        f.pipeline.setReceiveTimeout(200);
        const auto open = [&](quint16 port) {
            QVERIFY(port != 0);
            f.edit([&](CommSettings& v) { v.line.port = name.arg(port); });
            f.session.Ok();
            const bool opened = f.control.OpenPort();
            QVERIFY2(opened && f.dialogs.asked.isEmpty(),
                     qPrintable(f.dialogs.asked.value(0).text));
        };
        if (name.startsWith(QLatin1String("rfc2217"))) {
            // ser2net cannot listen here: it looks its own address up as gensio does.
            ComPortServer server;
            open(server.port());
            if (QTest::currentTestFailed())
                return;
            exchangeBytes(server, f);
        } else {
            TcpServer server(listen);
            open(server.port());
            if (QTest::currentTestFailed())
                return;
            exchangeBytes(server, f);
        }
    }

private:
    // Runs the current row in a process of its own in the namespace; passes when it passes.
    static void runInNamespace()
    {
        const QString test = QString::fromLatin1(QTest::currentTestFunction()) + u':' +
                             QString::fromLatin1(QTest::currentDataTag());
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kInNamespace), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {test});
        QVERIFY(child.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        const QString passed = QStringLiteral("PASS   : TestNetPortOffline::%1(%2)")
                                   .arg(QLatin1String(QTest::currentTestFunction()),
                                        QLatin1String(QTest::currentDataTag()));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                     output.contains(passed),
                 qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(TestNetPortOffline)
#include "tst_netport_offline.moc"
