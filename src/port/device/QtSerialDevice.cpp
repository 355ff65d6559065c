#include "port/device/QtSerialDevice.h"

#include "port/device/LineFormat.h"

// Qt
#include <QDeadlineTimer>
#include <QDir>
#include <QSerialPortInfo>
// std
#include <algorithm>
#include <limits>
// POSIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// errno values of a descriptor without modem lines (a pseudo-terminal).
bool noModemLines(int error)
{
    return error == ENOTTY || error == EINVAL;
}

QSerialPort::StopBits stopBits(const LineSettings& line)
{
    switch (LineFormat::StopHalfBits(line)) {
    case 3:
        return QSerialPort::OneAndHalfStop;
    case 4:
        return QSerialPort::TwoStop;
    default:
        return QSerialPort::OneStop;
    }
}

QSerialPort::Parity parity(const QString& name)
{
    if (name == QLatin1String("Odd"))
        return QSerialPort::OddParity;
    if (name == QLatin1String("Even"))
        return QSerialPort::EvenParity;
    if (name == QLatin1String("Mark"))
        return QSerialPort::MarkParity;
    if (name == QLatin1String("Space"))
        return QSerialPort::SpaceParity;
    return QSerialPort::NoParity;
}

// The device file of a port name, as QSerialPort finds it.
QByteArray deviceFile(const QString& port)
{
    const bool path = port.startsWith(u'/') || port.startsWith(QLatin1String("./")) ||
                      port.startsWith(QLatin1String("../"));
    return (path ? port : QStringLiteral("/dev/") + port).toLocal8Bit();
}

// The group owning the device when the user may not read and write it, else empty.
QString groupDenyingAccess(const QString& port)
{
    const QByteArray file = deviceFile(port);
    struct stat info
    {
    };
    if (::faccessat(AT_FDCWD, file.constData(), R_OK | W_OK, AT_EACCESS) == 0 || errno != EACCES ||
        ::stat(file.constData(), &info) != 0)
        return {};
    if (const group* owner = ::getgrgid(info.st_gid))
        return QString::fromLocal8Bit(owner->gr_name);
    return QString::number(info.st_gid);
}

const QString kBusy = QStringLiteral("Zařízení používá jiný program.");

// Why a port that is neither busy nor denied to the user did not open with the error.
QString openFailure(const QString& port, QSerialPort::SerialPortError error,
                    const QString& errorText)
{
    struct stat info
    {
    };
    if (::stat(deviceFile(port).constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? QStringLiteral("Zařízení neexistuje.")
                                                   : QString::fromLocal8Bit(strerror(errno));
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("Je to složka, ne sériový port.");
    // A file, a FIFO or a device that takes no terminal settings (/dev/null, /dev/zero).
    if (!S_ISCHR(info.st_mode) || error == QSerialPort::UnsupportedOperationError)
        return QStringLiteral("Není to sériový port.");
    return errorText;
}

} // namespace

QtSerialDevice::QtSerialDevice(QObject* parent) : SerialDevice(parent)
{
    // A reader that takes nothing for a while leaves the rest to the driver's buffers.
    m_port.setReadBufferSize(ReadBufferSize);
    m_linePoll.setInterval(LinePollMs);
    m_hangUpCheck.setInterval(HangUpCheckMs);
    connect(&m_linePoll, &QTimer::timeout, this, &QtSerialDevice::pollLines);
    connect(&m_hangUpCheck, &QTimer::timeout, this, &QtSerialDevice::checkHangUp);
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_writeTimer, &QTimer::timeout, this, &QtSerialDevice::onWriteTimer);
    m_breakEnd.setSingleShot(true);
    m_breakEnd.setTimerType(Qt::PreciseTimer);
    connect(&m_breakEnd, &QTimer::timeout, this, &QtSerialDevice::endBreak);
    connect(&m_port, &QSerialPort::bytesWritten, this, &QtSerialDevice::onBytesWritten);
    connect(&m_port, &QSerialPort::readyRead, this, &QtSerialDevice::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &QtSerialDevice::onError);
}

QtSerialDevice::~QtSerialDevice()
{
    // Signals are not wanted while the object is being destroyed.
    blockSignals(true);
    m_port.close();
}

QStringList QtSerialDevice::availablePorts() const
{
    QStringList ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.append(info.portName());
    ports.sort();
    return ports + StableNames(QStringLiteral("/dev/serial/by-id"));
}

QStringList QtSerialDevice::StableNames(const QString& folder)
{
    QStringList names;
    const QDir::Filters kinds = QDir::Files | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(kinds, QDir::Name)) {
        if (entry.exists()) // not a link left by a device that went away
            names.append(entry.absoluteFilePath());
    }
    return names;
}

bool QtSerialDevice::open(QString* reason)
{
    if (m_port.isOpen())
        return true;
    // Opened with safe parameters; the chosen ones follow, so that a pseudo-terminal, which
    // rejects some of them, can still be used.
    m_port.setPortName(m_settings.port);
    m_port.setBaudRate(QSerialPort::Baud9600);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setParity(QSerialPort::NoParity);
    if (m_settings.flowControl != QLatin1String("Custom"))
        m_port.setFlowControl(QSerialPort::NoFlowControl);
    m_deniedGroup.clear();
    m_busy = false;
    if (!m_port.open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = m_port.error();
        const QString errorText = m_port.errorString();
        m_port.clearError();
        m_deniedGroup = groupDenyingAccess(m_settings.port);
        // Besides no access: the device open exclusively elsewhere (EBUSY) or its lock file
        // taken.
        m_busy = error == QSerialPort::PermissionError && m_deniedGroup.isEmpty();
        if (reason)
            *reason = !m_deniedGroup.isEmpty() ? QStringLiteral("K zařízení nemáte přístup.")
                      : m_busy                 ? kBusy
                                               : openFailure(m_settings.port, error, errorText);
        return false;
    }
    // Exclusive use: no other open of the terminal (QSerialPort asks for it too), and the
    // advisory lock that terminal programs take.
    const int fd = int(m_port.handle());
    if (::ioctl(fd, TIOCEXCL) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_busy = errno == EWOULDBLOCK;
        if (reason)
            *reason = m_busy ? kBusy : QString::fromLocal8Bit(strerror(errno));
        const QSignalBlocker quiet(m_port);
        m_port.close();
        m_port.clearError();
        return false;
    }
    int error = 0;
    ModemSignals lines;
    m_hasLines = readLines(lines, error) || !noModemLines(error);
    QString rejected;
    if (!applyLineSettings(rejected) && m_hasLines) {
        if (reason)
            *reason = rejected;
        const QSignalBlocker quiet(m_port);
        m_port.close();
        m_port.clearError();
        return false;
    }
    m_port.clearError();
    m_lines = m_hasLines ? lines : ModemSignals{};
    m_hangUpPending = false;
    m_rxDuringWrite = false;
    if (m_hasLines)
        m_linePoll.start();
    m_hangUpCheck.start();
    Q_EMIT afterOpen();
    if (!m_port.isOpen())
        return false;
    reportInputLines(m_lines);
    return true;
}

bool QtSerialDevice::applyLineSettings(QString& reason)
{
    bool ok = true;
    auto check = [&](bool applied, const QString& what) {
        if (!applied && ok) {
            ok = false;
            reason = what + QStringLiteral(": ") + m_port.errorString();
        }
    };
    check(m_port.setBaudRate(LineFormat::BaudRate(m_settings)), m_settings.baudRate);
    check(m_port.setDataBits(QSerialPort::DataBits(LineFormat::DataBits(m_settings))),
          m_settings.dataBits);
    check(m_port.setStopBits(stopBits(m_settings)), m_settings.stopBits);
    check(m_port.setParity(parity(m_settings.parity)), m_settings.parity);
    // Parity errors are ignored: the bytes are delivered as received.
    const QString& flow = m_settings.flowControl;
    if (flow == QLatin1String("Hardware"))
        check(m_port.setFlowControl(QSerialPort::HardwareControl), flow);
    else if (flow == QLatin1String("Software"))
        check(m_port.setFlowControl(QSerialPort::SoftwareControl), flow);
    else if (flow != QLatin1String("Custom"))
        check(m_port.setFlowControl(QSerialPort::NoFlowControl), flow);
    return ok;
}

void QtSerialDevice::close()
{
    if (!m_port.isOpen())
        return;
    m_linePoll.stop();
    m_hangUpCheck.stop();
    endBreak();
    // A write going on ends with what went out so far, reported once the port is closed.
    const bool wasWriting = m_queuedWrite;
    const qint64 written = wasWriting ? takeWrite() : 0;
    reportInputLines(ModemSignals{});
    const bool closing = m_port.isOpen();
    if (closing) {
        // A device that went away cannot be flushed; its errors are of no interest any more.
        const QSignalBlocker quiet(m_port);
        m_port.clear();
        m_port.close();
        m_port.clearError();
        m_lines = {};
    }
    if (wasWriting)
        reportWrite(written);
    if (closing)
        Q_EMIT afterClose();
}

QByteArray QtSerialDevice::read(qint64 maxCount)
{
    if (!m_port.isOpen() || maxCount <= 0)
        return {};
    // QIODevice::read makes room for maxCount bytes before it reads.
    return m_port.read(std::min(maxCount, m_port.bytesAvailable()));
}

void QtSerialDevice::collectInput()
{
    // Reads what the descriptor holds without waiting; readyRead follows for it.
    if (m_port.isOpen())
        m_port.waitForReadyRead(0);
}

qint64 QtSerialDevice::write(const QByteArray& bytes)
{
    if (!m_port.isOpen() || bytes.isEmpty() || m_queuedWrite)
        return 0;
    Q_EMIT txStarted();
    m_writing = true;
    const qint64 queued = std::max<qint64>(0, m_port.write(bytes));
    QDeadlineTimer deadline(WriteBudgetMs(bytes.size()));
    while (m_port.isOpen() && m_port.bytesToWrite() > 0 && !deadline.hasExpired() &&
           !m_hangUpPending) {
        if (!m_port.waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime()))))
            break;
    }
    const qint64 left = m_port.isOpen() ? m_port.bytesToWrite() : queued;
    if (left > 0 && m_port.isOpen())
        m_port.clear(QSerialPort::Output); // what missed its time is not sent later
    m_writing = false;
    Q_EMIT txEmpty();
    // Bytes that arrived during the write are announced once the caller has finished.
    if (std::exchange(m_rxDuringWrite, false))
        QMetaObject::invokeMethod(this, &QtSerialDevice::onReadyRead, Qt::QueuedConnection);
    return queued - left;
}

bool QtSerialDevice::startWrite(const QByteArray& bytes)
{
    if (!m_port.isOpen() || m_queuedWrite)
        return false;
    Q_EMIT txStarted();
    // The descriptor does not block: it takes what fits into the driver's buffer.
    qint64 direct = 0;
    while (direct < bytes.size()) {
        const ssize_t n = ::write(int(m_port.handle()), bytes.constData() + direct,
                                  size_t(bytes.size() - direct));
        if (n > 0) {
            direct += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n < 0 && errno != EAGAIN) {
                scheduleHangUp(QString::fromLocal8Bit(strerror(errno)));
                reportWrite(direct);
                return true;
            }
            break;
        }
    }
    if (direct == bytes.size()) {
        reportWrite(direct);
        return true;
    }
    m_queuedWrite = true;
    m_writeSize = bytes.size();
    m_writeDeadline.setRemainingTime(WriteBudgetMs(bytes.size()), Qt::PreciseTimer);
    m_port.write(bytes.constData() + direct, bytes.size() - direct);
    onWriteTimer();
    return true;
}

void QtSerialDevice::onBytesWritten()
{
    if (m_queuedWrite && m_port.bytesToWrite() == 0)
        reportWrite(takeWrite());
}

void QtSerialDevice::onWriteTimer()
{
    if (!m_queuedWrite)
        return;
    if (m_writeDeadline.hasExpired()) {
        reportWrite(takeWrite());
        return;
    }
    m_writeTimer.start(
        int(std::min<qint64>(m_writeDeadline.remainingTime(), std::numeric_limits<int>::max())));
}

qint64 QtSerialDevice::takeWrite()
{
    m_queuedWrite = false;
    m_writeTimer.stop();
    const qint64 left = m_port.bytesToWrite();
    if (left > 0)
        m_port.clear(QSerialPort::Output); // what missed its time is not sent later
    return m_writeSize - left;
}

void QtSerialDevice::reportWrite(qint64 written)
{
    Q_EMIT txEmpty();
    Q_EMIT writeFinished(written);
}

bool QtSerialDevice::readLines(ModemSignals& out, int& error) const
{
    int bits = 0;
    if (::ioctl(int(m_port.handle()), TIOCMGET, &bits) < 0) {
        error = errno;
        return false;
    }
    out.cts = bits & TIOCM_CTS;
    out.dsr = bits & TIOCM_DSR;
    out.ring = bits & TIOCM_RNG;
    out.dcd = bits & TIOCM_CAR;
    return true;
}

bool QtSerialDevice::modemSignals(ModemSignals& out)
{
    if (!m_port.isOpen())
        return false;
    if (!m_hasLines) {
        out = {};
        return true;
    }
    int error = 0;
    return readLines(out, error);
}

bool QtSerialDevice::setLine(int line, bool level)
{
    if (!m_port.isOpen())
        return false;
    // Without modem lines the level is kept by the caller for the next port that has them.
    if (!m_hasLines)
        return true;
    return ::ioctl(int(m_port.handle()), level ? TIOCMBIS : TIOCMBIC, &line) == 0;
}

bool QtSerialDevice::setRts(bool level)
{
    return setLine(TIOCM_RTS, level);
}

bool QtSerialDevice::setDtr(bool level)
{
    return setLine(TIOCM_DTR, level);
}

bool QtSerialDevice::sendBreak(int ms, QString* reason)
{
    if (!m_port.isOpen())
        return refuseBreak(reason, notOpenReason());
    if (!m_hasLines)
        return refuseBreak(reason, QStringLiteral("Pseudoterminál BREAK nepřenese, "
                                                  "zahodí jej."));
    if (m_breakOn)
        return true; // the break going on counts
    if (::ioctl(int(m_port.handle()), TIOCSBRK) != 0)
        return refuseBreak(reason, QString::fromLocal8Bit(strerror(errno)));
    m_breakOn = true;
    m_breakEnd.start(ms);
    return true;
}

void QtSerialDevice::endBreak()
{
    m_breakEnd.stop();
    if (std::exchange(m_breakOn, false) && m_port.isOpen())
        ::ioctl(int(m_port.handle()), TIOCCBRK);
}

void QtSerialDevice::pollLines()
{
    ModemSignals now;
    int error = 0;
    if (!readLines(now, error)) {
        if (error == EIO || error == ENXIO || error == ENODEV)
            scheduleHangUp(QString::fromLocal8Bit(strerror(error)));
        return;
    }
    reportInputLines(std::exchange(m_lines, now), now);
}

void QtSerialDevice::checkHangUp()
{
    pollfd fd{int(m_port.handle()), POLLIN, 0};
    if (::poll(&fd, 1, 0) <= 0)
        return;
    if (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        scheduleHangUp(QStringLiteral("The device hung up"));
        return;
    }
    // Readable without a byte to read: the end of file of a hung-up terminal.
    int queued = 0;
    if ((fd.revents & POLLIN) && ::ioctl(fd.fd, FIONREAD, &queued) == 0 && queued == 0)
        scheduleHangUp(QStringLiteral("The device returns no data"));
}

void QtSerialDevice::onReadyRead()
{
    if (m_writing) {
        m_rxDuringWrite = true;
        return;
    }
    if (!m_port.isOpen() || m_hangUpPending)
        return;
    const qint64 count = m_port.bytesAvailable();
    if (count > 0)
        Q_EMIT rxChar(count);
}

void QtSerialDevice::onError(QSerialPort::SerialPortError error)
{
    // A write that met a full driver buffer: QSerialPort reports EAGAIN as a resource error
    // and writes the rest when the descriptor takes bytes again.
    const int cause = errno;
    if (error == QSerialPort::ResourceError && (cause == EAGAIN || cause == EWOULDBLOCK))
        return;
    switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
        // The error text of a hung-up port is often a stale errno; the kind tells more.
        if (m_port.isOpen())
            scheduleHangUp(QStringLiteral("Serial port error %1 (%2)")
                               .arg(int(error))
                               .arg(m_port.errorString()));
        break;
    default:
        break;
    }
}

void QtSerialDevice::scheduleHangUp(const QString& reason)
{
    if (m_hangUpPending)
        return;
    m_hangUpPending = true;
    m_linePoll.stop();
    m_hangUpCheck.stop();
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
            if (!m_hangUpPending || !m_port.isOpen())
                return;
            close();
            m_hangUpPending = false;
            Q_EMIT hangUp(reason);
        },
        Qt::QueuedConnection);
}
