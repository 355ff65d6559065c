#include "capture/core/Recording.h"

#include "base/core/Conversions.h"
#include "base/core/Dialogs.h"
#include "base/core/Errors.h"
#include "base/core/ProgramOptions.h"
#include "capture/core/DataFiles.h"

// Qt
#include <QFileInfo>
// std
#include <cerrno>
#include <cstring>
#include <limits>
// POSIX
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kRecordCaption = QStringLiteral("Zaznamenávat komunikaci do souboru");
const QString kStopCaption = QStringLiteral("Zastavit zaznamenávání do souboru");

} // namespace

QString TimestampedFileName(const QString& name, const QDateTime& now)
{
    const qsizetype slash = name.lastIndexOf(u'/');
    qsizetype dot = name.lastIndexOf(u'.');
    if (dot < slash)
        dot = -1;
    const QString stem = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot);
    return stem + u'_' + now.toString(QStringLiteral("yyyyMMdd-HHmm")) + extension;
}

quint16 RecordingPeriodFromText(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        throw ConvertError(QStringLiteral("'%1' není platné celé číslo").arg(text));
    return quint16(value & 0xFFFF);
}

Recorder::Recorder(CaptureStore& store, FileDialogs* dialogs, QObject* parent)
    : QObject(parent), m_store(store), m_dialogs(dialogs),
      m_clock([] { return QDateTime::currentDateTime(); })
{
    m_splitTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_splitTimer, &QTimer::timeout, this, &Recorder::splitTimerElapsed);
    m_syncTimer.setSingleShot(true);
    m_syncTimer.setInterval(1000);
    connect(&m_syncTimer, &QTimer::timeout, this, &Recorder::syncFile);
}

Recorder::~Recorder()
{
    if (Recording())
        m_store.setRecordingSink(nullptr);
    closeFile();
}

QString Recorder::actionCaption() const
{
    return Recording() ? kStopCaption : kRecordCaption;
}

QString Recorder::actionHint() const
{
    return Recording() ? kStopCaption + QStringLiteral(":\r\n") + m_fileName : kRecordCaption;
}

void Recorder::Menu_Soubor_ZaznamenavatPrubehClick(bool checked)
{
    if (!checked) {
        if (!Recording())
            return;
        if (SwitchOn(BehaviourSwitch::ConfirmEndSaving) &&
            MessageDialog(
                QStringLiteral("Opravdu chcete přerušit zápis průběhu komunikace do souboru?"),
                MsgKind::Confirmation, mbYes | mbNo) != mbYes)
            return;
        StopRecording();
        return;
    }
    if (Recording() || !m_dialogs)
        return;
    const QString fileName = m_dialogs->saveFileName(
        QStringLiteral("Zadejte soubor, do kterého se má ukládat průběh komunikace"),
        QStringLiteral("Serialscope|*.SSC"), QStringLiteral("SSC"));
    if (fileName.isEmpty())
        return;
    quint16 period = 0;
    if (MessageDialog(QStringLiteral(
                          "Má se vytvářet nový soubor po zadané periodě?\r\nJesliže zvolíte ANO, "
                          "bude se vždy po zadané periodě vytvářet nový soubor, do kterého se bude "
                          "zaznamenávat komunikace.\r\nV opačném případě bude celá komunikace "
                          "zaznamenávána do jednoho souboru."),
                      MsgKind::Confirmation, mbYes | mbNo) == mbYes) {
        QString text = QStringLiteral("60"); // cancelling keeps the preset
        InputDialog(QStringLiteral("Perioda pro vytváření souboru"),
                    QStringLiteral("Zadejte periodu (v minutách) pro vytváření nového souboru:"),
                    text);
        try {
            period = RecordingPeriodFromText(text);
        } catch (const ConvertError&) {
            MessageDialog(text + QStringLiteral("Není číslo!"), MsgKind::Error, mbOk);
            return;
        }
    }
    StartRecording(fileName, period);
    if (SwitchOn(BehaviourSwitch::ShowInfoSelSaving))
        MessageDialog(QStringLiteral("Průběh komunikace se ukládá do: ") + m_fileName,
                      MsgKind::Information, mbOk);
}

void Recorder::StartRecording(const QString& fileName, quint16 periodMinutes)
{
    m_baseName = fileName;
    m_splitTimer.stop();
    // QTimer counts in int milliseconds; the longest period (65535 min) takes two expiries.
    const qint64 periodMs = qint64(periodMinutes) * 60000;
    m_expiriesPerPeriod = periodMs > std::numeric_limits<int>::max() ? 2 : 1;
    m_splitTimer.setInterval(int(periodMs / m_expiriesPerPeriod));
    m_split = periodMinutes != 0;
    m_filesWritten.clear();
    if (m_split) {
        m_expiriesLeft = m_expiriesPerPeriod;
        m_splitTimer.start();
    }
    openNextFile();
}

void Recorder::StopRecording()
{
    const bool wasRecording = Recording();
    m_store.setRecordingSink(nullptr);
    closeFile();
    m_splitTimer.stop();
    if (wasRecording)
        Q_EMIT stateChanged();
}

void Recorder::splitTimerElapsed()
{
    if (--m_expiriesLeft > 0)
        return;
    m_expiriesLeft = m_expiriesPerPeriod;
    RozdelSouborTimTimer();
}

void Recorder::RozdelSouborTimTimer()
{
    if (Recording())
        openNextFile();
}

void Recorder::openNextFile()
{
    m_fileName = m_split ? TimestampedFileName(m_baseName, m_clock()) : m_baseName;
    m_store.setRecordingSink(nullptr);
    closeFile();
    try {
        openFile(m_fileName);
    } catch (const IoError&) {
        m_splitTimer.stop();
        Q_EMIT stateChanged();
        throw;
    }
    m_store.setRecordingSink(this);
    Q_EMIT stateChanged();
}

void Recorder::openFile(const QString& fileName)
{
    if (fileName.isEmpty() || IsStoreFile(m_store, fileName))
        throw IoError(QStringLiteral("Cannot create the recording file '%1'").arg(fileName));
    const QString key = QFileInfo(fileName).absoluteFilePath();
    const bool continued = m_filesWritten.contains(key);
    m_file.setFileName(fileName);
    // Unbuffered: each record is handed to the operating system by the write that stores it.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered |
                     (continued ? QIODevice::Append : QIODevice::Truncate)))
        throw IoError(QStringLiteral("Cannot create the recording file %1: %2")
                          .arg(fileName, m_file.errorString()));
    m_filesWritten.insert(key);
}

void Recorder::closeFile()
{
    m_syncTimer.stop();
    if (!m_file.isOpen())
        return;
    syncFile();
    m_file.close();
}

void Recorder::syncFile()
{
    // Errors are left to the next write, which reports them.
    if (m_file.isOpen())
        ::fdatasync(m_file.handle());
}

void Recorder::appendRow(const CaptureRecord& record)
{
    appendRows(&record, 1);
}

void Recorder::appendRows(const CaptureRecord* records, qsizetype count)
{
    const qint64 size = qint64(count) * kRecordSize;
    if (m_file.write(reinterpret_cast<const char*>(records), size) != size) {
        const QString reason = m_file.errorString();
        // A part of a record would shift every later row: keep only the whole records.
        m_file.resize(m_file.size() / kRecordSize * kRecordSize);
        throw IoError(
            QStringLiteral("Cannot write to the recording file %1: %2").arg(m_fileName, reason));
    }
    if (!m_syncTimer.isActive())
        m_syncTimer.start();
}

void Recorder::appendRowsOf(int fd, qint64 offset, qint64 count)
{
    const int out = m_file.handle();
    const qint64 size = count * kRecordSize;
    loff_t from = offset;
    qint64 copied = 0;
    while (copied < size) {
        // The file's own position: the following writes go after the copied rows.
        const ssize_t n = ::copy_file_range(fd, &from, out, nullptr, size_t(size - copied), 0);
        if (n > 0) {
            copied += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (copied == 0 && n < 0 &&
            (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
            RowSink::appendRowsOf(fd, offset, count); // not between these files
            return;
        }
        const QString reason = n == 0 ? QStringLiteral("the capture store is shorter than its rows")
                                      : QString::fromLocal8Bit(std::strerror(errno));
        m_file.resize(m_file.size() / kRecordSize * kRecordSize);
        m_file.seek(m_file.size());
        throw IoError(
            QStringLiteral("Cannot write to the recording file %1: %2").arg(m_fileName, reason));
    }
    // The file object learns where its end is now.
    m_file.seek(m_file.size());
    if (!m_syncTimer.isActive())
        m_syncTimer.start();
}

void Tim_LoadFileAfterStartTimer(const QStringList& params, DataFiles& files, Recorder& recorder)
{
    if (params.isEmpty())
        return;
    if (Conv::CzechUpperCase(params.first()) != QLatin1String("LOGTOFILE")) {
        files.OpenDataFile(params.first());
        return;
    }
    const quint16 period = RecordingPeriodFromText(params.value(1));
    recorder.StartRecording(params.value(2), period);
}
