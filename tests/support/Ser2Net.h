#pragma once

#include "support/TcpServer.h"

// Qt
#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
// std
#include <csignal>
// POSIX
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

// Whether a socket listens on 127.0.0.1:port (read from /proc/net/tcp, so that no connection
// makes the server open its device).
inline bool listensOn(quint16 port)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray local =
        "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields.at(1) == local && fields.at(3) == "0A")
            return true;
    }
    return false;
}

// ser2net in the foreground, serving a device on two free localhost ports: through Telnet with
// RFC 2217 (rfc2217Port) and as raw bytes (tcpPort). Stopped when destroyed.
class Ser2Net
{
public:
    // The device's line settings are given as ser2net writes them, e.g. "9600n81". The ports
    // are free ones unless given (a server that comes back where it was).
    explicit Ser2Net(const QString& device, const QString& extraOptions = {},
                     quint16 rfc2217Port = 0, quint16 tcpPort = 0)
        : m_rfc2217Port(rfc2217Port ? rfc2217Port : freeLocalPort()),
          m_tcpPort(tcpPort ? tcpPort : freeLocalPort())
    {
        const QString program = QStandardPaths::findExecutable(
            QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
        if (program.isEmpty() || !m_dir.isValid() || m_rfc2217Port == 0 || m_tcpPort == 0)
            return;
        m_config =
            connection("rfc2217", "telnet(rfc2217),tcp", m_rfc2217Port, device, extraOptions) +
            connection("raw", "tcp", m_tcpPort, device, extraOptions);
        const QString file = m_dir.filePath(QStringLiteral("ser2net.yaml"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(m_config.toUtf8()) < 0)
            return;
        out.close();
        m_process.setProgram(program);
        m_process.setArguments({QStringLiteral("-n"), QStringLiteral("-u"), QStringLiteral("-P"),
                                m_dir.filePath(QStringLiteral("ser2net.pid")), QStringLiteral("-c"),
                                file});
        // Its notes (such as mDNS not being available) are of no interest here.
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        // The server ends with the test, also when the test is killed.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return;
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            if (listensOn(m_rfc2217Port) && listensOn(m_tcpPort)) {
                m_running = true;
                return;
            }
            QThread::msleep(20);
        }
    }
    ~Ser2Net() { kill(); }
    Ser2Net(const Ser2Net&) = delete;
    Ser2Net& operator=(const Ser2Net&) = delete;

    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] quint16 rfc2217Port() const { return m_rfc2217Port; }
    [[nodiscard]] quint16 tcpPort() const { return m_tcpPort; }
    [[nodiscard]] const QString& config() const { return m_config; }

    // The server goes away at once, with its connections.
    void kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        m_running = false;
    }

private:
    static QString connection(const char* name, const char* accepter, quint16 port,
                              const QString& device, const QString& extraOptions)
    {
        return QStringLiteral("connection: &%1\n"
                              "  accepter: %2,127.0.0.1,%3\n"
                              "  connector: serialdev,%4,9600n81,local\n"
                              "  options:\n"
                              "    kickolduser: true\n"
                              "    mdns: false\n%5")
            .arg(QLatin1String(name), QLatin1String(accepter), QString::number(port), device,
                 extraOptions);
    }

    QTemporaryDir m_dir;
    quint16 m_rfc2217Port;
    quint16 m_tcpPort;
    QString m_config;
    QProcess m_process;
    bool m_running = false;
};
