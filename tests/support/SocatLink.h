#pragma once

// Qt
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QThread>
// std
#include <csignal>
// POSIX
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

// A device that vanishes and returns under one name: socat joins two pseudo-terminals and
// names them by links, the program's side `port` and the device's side `device`. Stopping
// socat removes both (the program's port hangs up); starting it again makes new ones under the
// same names.
class SocatLink
{
public:
    SocatLink(const QString& port, const QString& device) : m_port(port), m_device(device) {}
    ~SocatLink() { stop(); }
    SocatLink(const SocatLink&) = delete;
    SocatLink& operator=(const SocatLink&) = delete;

    [[nodiscard]] static bool available()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty();
    }

    // Starts socat and waits until both links are there; false when they do not come.
    bool start()
    {
        stop();
        m_process.setProgram(QStringLiteral("socat"));
        m_process.setArguments({QStringLiteral("pty,raw,echo=0,link=") + m_port,
                                QStringLiteral("pty,raw,echo=0,link=") + m_device});
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            if (QFileInfo::exists(m_port) && QFileInfo::exists(m_device)) {
                m_fd =
                    ::open(QFile::encodeName(m_device).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
                return m_fd >= 0;
            }
            QThread::msleep(5);
        }
        return false;
    }
    // The device goes away: socat ends and removes the links.
    void stop()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Writes bytes as the device; false on an error.
    bool write(const QByteArray& bytes) const
    {
        qsizetype done = 0;
        while (m_fd >= 0 && done < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                return false;
            done += n;
        }
        return done == bytes.size();
    }
    // The pseudo-terminal the program's side link names now.
    [[nodiscard]] QString portDevice() const { return QFileInfo(m_port).canonicalFilePath(); }

private:
    QString m_port;
    QString m_device;
    QProcess m_process;
    int m_fd = -1;
};
