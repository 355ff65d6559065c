#pragma once

// Qt
#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
// POSIX
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

// A pseudo-terminal pair: the program opens the slave by its path, the test plays the device
// on the master side.
class PtyPair
{
public:
    PtyPair()
    {
        char name[128] = {};
        termios raw{};
        cfmakeraw(&raw);
        if (::openpty(&m_master, &m_slave, name, &raw, nullptr) == 0) {
            m_path = QString::fromLocal8Bit(name);
            // A program the test starts must not hold the pair open too.
            ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
            ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
        }
    }
    ~PtyPair()
    {
        closeMaster();
        if (m_slave >= 0)
            ::close(m_slave);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    // The slave's device path, e.g. /dev/pts/3.
    const QString& path() const { return m_path; }
    int master() const { return m_master; }
    // The test's own descriptor of the slave side.
    int slave() const { return m_slave; }

    // Writes all bytes on the device side; false on an error.
    bool write(const QByteArray& bytes) const
    {
        qint64 done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0)
                return false;
            done += n;
        }
        return true;
    }
    // Reads what the program wrote until count bytes have come or the time is up.
    QByteArray read(qint64 count, int timeoutMs = 2000) const
    {
        QByteArray out;
        QDeadlineTimer deadline(timeoutMs);
        char buffer[4096];
        while (out.size() < count && !deadline.hasExpired()) {
            pollfd fd{m_master, POLLIN, 0};
            if (::poll(&fd, 1, int(deadline.remainingTime())) <= 0)
                break;
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            out.append(buffer, qsizetype(n));
        }
        return out;
    }
    // Fills the way from the program to the device, which reads nothing, through the test's
    // own slave descriptor until it takes no more: a write of the program's then waits.
    void fillTowardsMaster() const
    {
        ::fcntl(m_slave, F_SETFL, ::fcntl(m_slave, F_GETFL) | O_NONBLOCK);
        const QByteArray filler(4096, '.');
        for (int full = 0; full < 5; ::usleep(10'000)) {
            bool took = false;
            while (::write(m_slave, filler.constData(), size_t(filler.size())) > 0)
                took = true;
            full = took ? 0 : full + 1;
        }
    }
    // Reads and drops what waits on the slave side, waiting up to 10 ms for it.
    void drainSlave() const
    {
        pollfd fd{m_slave, POLLIN, 0};
        char buffer[65536];
        if (::poll(&fd, 1, 10) > 0) {
            const ssize_t n = ::read(m_slave, buffer, sizeof buffer);
            Q_UNUSED(n);
        }
    }
    // The device goes away: the program's side hangs up.
    void closeMaster()
    {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
};
