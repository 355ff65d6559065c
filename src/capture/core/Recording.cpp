/*
 * Writes capture rows to a file while the store hands them over, in one file or in a new one each
 * period. The menu action and the start parameters both lead to StartRecording, which sets up the
 * split timer and calls openNextFile. That takes the recorder off the store, closes the old file,
 * opens the next and attaches again, so the recorder is the store's sink only while a file is
 * open. The append methods share m_rows, the row position set by openFile, and start a one-second
 * timer that syncs the file.
 */
#include "capture/core/Recording.h"

#include "base/core/Conversions.h"
#include "base/core/Dialogs.h"
#include "base/core/Errors.h"
#include "base/core/ProgramOptions.h"
#include "capture/core/DataFiles.h"

// Qt
#include <QFileInfo>
// std
#include <cstring>
#include <limits>
// POSIX
#include <unistd.h>

namespace {

const QString kRecordCaption = QStringLiteral("Zaznamenávat komunikaci do souboru");
const QString kStopCaption = QStringLiteral("Zastavit zaznamenávání do souboru");

// The name with `text` put before its extension (from the file name's last "." on).
QString WithBeforeExtension(const QString& name, const QString& text)
{
    // A dot in a directory name is no extension: in /log.d/com the last dot comes before the last
    // slash, so the text goes at the very end.
    const qsizetype slash = name.lastIndexOf(u'/');
    qsizetype dot = name.lastIndexOf(u'.');
    if (dot < slash)
        dot = -1;
    return dot < 0 ? name + text : name.left(dot) + text + name.mid(dot);
}

// Whether the start of a file is that of a capture row: a whole record whose text splits into
// the fields of a row, or the beginning of one (its length, then "R-" or "S-").
bool StartsWithARow(QByteArrayView head)
{
    if (head.size() >= kRecordSize) {
        // Copied out because the bytes of a view need not be aligned for a record.
        CaptureRecord first;
        std::memcpy(&first, head.data(), kRecordSize);
        return !first.fields().isEmpty();
    }
    // The first byte is the row's length, the text follows. The min keeps an empty head from being
    // sliced past its end. A length and "R" pass, a length and "Rx" do not.
    const QByteArrayView text = head.sliced(std::min<qsizetype>(1, head.size()));
    return (head.isEmpty() || uchar(head[0]) <= kRowTextMax) &&
           (text.isEmpty() || text[0] == 'R' || text[0] == 'S') &&
           (text.size() < 2 || text[1] == '-');
}

} // namespace

QString TimestampedFileName(const QString& name, const QDateTime& now)
{
    // The name is only exact to the minute, so two files begun within one minute get the same one;
    // FreeSplitFileName then tells them apart.
    return WithBeforeExtension(name, u'_' + now.toString(QStringLiteral("yyyyMMdd-HHmm")));
}

QString FreeSplitFileName(const QString& name)
{
    QString free = name;
    // Each try starts from `name`, not from the last try, which gives com_2 and com_3 rather than
    // com_2_3.
    for (int n = 2; QFileInfo::exists(free); ++n)
        free = WithBeforeExtension(name, u'_' + QString::number(n));
    return free;
}

quint16 RecordingPeriodFromText(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        throw ConvertError(QStringLiteral("'%1' není platné celé číslo").arg(text));
    // 65537 becomes 1 and -1 becomes 65535; 65536 becomes 0, which means one file.
    return quint16(value & 0xFFFF);
}

Recorder::Recorder(CaptureStore& store, FileDialogs* dialogs, QObject* parent)
    : QObject(parent), m_store(store), m_dialogs(dialogs),
      m_clock([] { return QDateTime::currentDateTime(); })
{
    // A coarse timer may be off by 5 %, which is 3 minutes in a period of 60.
    m_splitTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_splitTimer, &QTimer::timeout, this, &Recorder::splitTimerElapsed);
    // Single shot and started only when idle, so steady writing cannot keep putting the sync off.
    m_syncTimer.setSingleShot(true);
    m_syncTimer.setInterval(1000);
    connect(&m_syncTimer, &QTimer::timeout, this, &Recorder::syncFile);
}

Recorder::~Recorder()
{
    // Detached before the file closes, so the store keeps no pointer to a recorder that is gone.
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
    // Leaving here or on a cancelled dialog emits no stateChanged; the caller reads Recording() to
    // set the check mark right.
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
        // Converted before anything is started or replaced: text that is no number leaves
        // recording off and the chosen file untouched.
        try {
            period = RecordingPeriodFromText(text);
        } catch (const ConvertError&) {
            MessageDialog(text + QStringLiteral("Není číslo!"), MsgKind::Error, mbOk);
            return;
        }
    }
    StartRecording(fileName, period, ExistingFile::Replace);
    // Reached only when the file was opened, as IoError leaves the method above. Shows m_fileName
    // because a split recording adds the time to the chosen name.
    if (SwitchOn(BehaviourSwitch::ShowInfoSelSaving))
        MessageDialog(QStringLiteral("Průběh komunikace se ukládá do: ") + m_fileName,
                      MsgKind::Information, mbOk);
}

void Recorder::StartRecording(const QString& fileName, quint16 periodMinutes, ExistingFile existing)
{
    m_baseName = fileName;
    m_existing = existing;
    m_splitTimer.stop();
    // QTimer counts in int milliseconds; the longest period (65535 min) takes two expiries.
    const qint64 periodMs = qint64(periodMinutes) * 60000;
    // 65535 minutes are 3932100000 ms, above the int limit of 2147483647, so the timer runs twice
    // for 1966050000 ms. Up to 35791 minutes fit in one expiry. Halving loses nothing, as the
    // product is even.
    m_expiriesPerPeriod = periodMs > std::numeric_limits<int>::max() ? 2 : 1;
    m_splitTimer.setInterval(int(periodMs / m_expiriesPerPeriod));
    m_split = periodMinutes != 0;
    if (m_split) {
        m_expiriesLeft = m_expiriesPerPeriod;
        // Started before the file is opened, since openNextFile stops the timer again when opening
        // fails.
        m_splitTimer.start();
    }
    openNextFile();
}

void Recorder::StopRecording()
{
    // Remembered before closeFile makes Recording() false; stopping when nothing runs then emits
    // no signal. m_split and m_fileName keep their values after the stop.
    const bool wasRecording = Recording();
    m_store.setRecordingSink(nullptr);
    closeFile();
    m_splitTimer.stop();
    if (wasRecording)
        Q_EMIT stateChanged();
}

void Recorder::splitTimerElapsed()
{
    // With two expiries per period the first only lowers the count from 2 to 1; the second reaches
    // 0, reloads it and changes the file.
    if (--m_expiriesLeft > 0)
        return;
    m_expiriesLeft = m_expiriesPerPeriod;
    RozdelSouborTimTimer();
}

void Recorder::RozdelSouborTimTimer()
{
    // Also called through startNextFile; the split timer is not restarted then, so its next expiry
    // comes when it was due.
    if (Recording())
        openNextFile();
}

void Recorder::openNextFile()
{
    m_fileName =
        m_split ? FreeSplitFileName(TimestampedFileName(m_baseName, m_clock())) : m_baseName;
    // No rows may arrive between closing the old file and opening the next, so the sink is
    // attached again only after openFile succeeds.
    m_store.setRecordingSink(nullptr);
    closeFile();
    try {
        openFile(m_fileName, m_split ? ExistingFile::Replace : m_existing);
    } catch (const IoError&) {
        // openFile leaves the file closed when it throws, so Recording() is already false when
        // listeners hear of the change.
        m_splitTimer.stop();
        Q_EMIT stateChanged();
        throw;
    }
    // Raised before the sink is attached, so whoever asks for fileSerial() from then on sees a new
    // file, even under the same name.
    ++m_fileSerial;
    m_store.setRecordingSink(this);
    Q_EMIT stateChanged();
}

void Recorder::openFile(const QString& fileName, ExistingFile existing)
{
    const QFileInfo info(fileName);
    // Checked before opening, because Truncate would already have emptied the file by the time of
    // a later check.
    if (fileName.isEmpty() || IsStoreFile(m_store, fileName) || (info.exists() && !info.isFile()))
        throw IoError(QStringLiteral("Cannot create the recording file '%1'").arg(fileName));
    m_file.setFileName(fileName);
    // Unbuffered: each record is handed to the operating system by the write that stores it.
    // A file to continue is read first.
    const QIODevice::OpenMode mode = existing == ExistingFile::Replace
                                         ? QIODevice::WriteOnly | QIODevice::Truncate
                                         : QIODevice::ReadWrite;
    if (!m_file.open(mode | QIODevice::Unbuffered))
        throw IoError(QStringLiteral("Cannot create the recording file %1: %2")
                          .arg(fileName, m_file.errorString()));
    const qint64 size = m_file.size();
    // A new or replaced file has size 0 and skips this test. Each failure from here on closes the
    // file, since an open file counts as a running recording.
    if (size > 0 && !StartsWithARow(m_file.read(kRecordSize))) {
        m_file.close();
        throw IoError(QStringLiteral("The file %1 holds no capture rows; a recording does not "
                                     "continue it")
                          .arg(fileName));
    }
    // Goes on after the last whole row; a part of a row at the end would shift every later row.
    m_rows = size / kRecordSize;
    // A file holding only the beginning of a row gives m_rows 0 and is cut to nothing.
    if (size % kRecordSize != 0 && !m_file.resize(m_rows * kRecordSize)) {
        // Read before close(), which resets the error text.
        const QString reason = m_file.errorString();
        m_file.close();
        throw IoError(
            QStringLiteral("Cannot continue the recording file %1: %2").arg(fileName, reason));
    }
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

void Recorder::appendRows(const CaptureRecord* records, qsizetype count)
{
    try {
        WriteRecordsAt(m_file.handle(), m_fileName, m_rows, records, count);
    } catch (const StoreWriteError& e) {
        // Keeps the position behind the rows that did get written: at row 100, with 3 of 8 taken,
        // the next write starts at row 103.
        m_rows += e.rowsTaken();
        throw;
    }
    m_rows += count;
    if (!m_syncTimer.isActive())
        m_syncTimer.start();
}

void Recorder::appendRowsOf(int fd, qint64 offset, qint64 count)
{
    bool copied = false;
    try {
        copied = CopyRecordsAt(fd, offset, m_file.handle(), m_fileName, m_rows, count);
    } catch (const StoreWriteError& e) {
        m_rows += e.rowsTaken();
        throw;
    }
    if (!copied) { // not between these files: appendRows counts the rows
        RowSink::appendRowsOf(fd, offset, count);
        // Returns before the count below, which would otherwise add the same rows a second time
        // and leave a gap in the file.
        return;
    }
    m_rows += count;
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
    // A missing period is empty text and throws ConvertError. A missing name with period 0 is
    // refused by openFile. The recording continues an existing file, so a restart with the same
    // parameters adds to it.
    const quint16 period = RecordingPeriodFromText(params.value(1));
    recorder.StartRecording(params.value(2), period);
}
