#include "capture/core/DataFiles.h"

#include "base/core/Dialogs.h"
#include "base/core/Errors.h"
#include "base/core/ProgramOptions.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/CaptureWindow.h"
#include "capture/core/Recording.h"

// Qt
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
// std
#include <algorithm>
#include <cerrno>
#include <cstring>
// POSIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSscFilter = QStringLiteral("Serialscope (*.SSC)|*.SSC");
const QString kSscSuffix = QStringLiteral("SSC");

// About 2 MB of whole records per read.
constexpr qint64 kChunkRows = 8192;

bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (first.exists() && second.exists())
        return first.canonicalFilePath() == second.canonicalFilePath();
    return first.absoluteFilePath() == second.absoluteFilePath();
}

// True unless the file holds a whole first record whose text does not split into the 42 fields
// of a row (a file without whole records has no rows at all and is told apart by the copy).
bool FirstRecordIsARow(QFile& file)
{
    CaptureRecord first;
    if (file.read(reinterpret_cast<char*>(&first), kRecordSize) != kRecordSize)
        return true;
    return !first.fields().isEmpty();
}

} // namespace

QString QtNameFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts.at(i);
        const QString& pattern = parts.at(i + 1);
        out.append(description.contains(pattern)
                       ? description
                       : QStringLiteral("%1 (%2)").arg(description, pattern));
    }
    return out.join(QStringLiteral(";;"));
}

bool IsStoreFile(const CaptureStore& store, const QString& fileName)
{
    if (sameFile(fileName, store.path()))
        return true;
    // Replacing the running recording's file would send its later rows to a deleted file.
    const auto* recorder = dynamic_cast<const Recorder*>(store.recordingSink());
    return recorder && sameFile(fileName, recorder->RecordingFileName());
}

void ReadStoredRows(const CaptureStore& store,
                    const std::function<void(const char* records, qint64 rows)>& consume)
{
    // A reader of its own: the store writes unbuffered, so every stored row is in the file.
    QFile file(store.path());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw IoError(QStringLiteral("Cannot read the capture store (%1): %2")
                          .arg(store.path(), file.errorString()));
    const qint64 total = store.rowCount();
    QByteArray buffer(std::min(total, kChunkRows) * kRecordSize, Qt::Uninitialized);
    for (qint64 row = 0; row < total;) {
        const qint64 rows = std::min(kChunkRows, total - row);
        const qint64 bytes = rows * kRecordSize;
        if (file.read(buffer.data(), bytes) != bytes)
            throw IoError(QStringLiteral("Cannot read the capture store (%1): %2")
                              .arg(store.path(), file.errorString()));
        consume(buffer.constData(), rows);
        row += rows;
    }
}

void WriteFromStoreAtomically(const CaptureStore& store, const QString& fileName,
                              const std::function<void(QIODevice&)>& write)
{
    if (IsStoreFile(store, fileName))
        throw IoError(QStringLiteral("%1 is the capture store itself").arg(fileName));
    QSaveFile file(fileName);
    if (QFileInfo(fileName).isDir() || !file.open(QIODevice::WriteOnly))
        throw IoError(QStringLiteral("Cannot create %1: %2").arg(fileName, file.errorString()));
    write(file); // an exception discards the temporary file
    // Qt 6.4's commit() ignores a failure to flush its write buffer: flush first and check.
    if (!file.flush() || !file.commit())
        throw IoError(QStringLiteral("Cannot write %1: %2").arg(fileName, file.errorString()));
}

void WriteAll(QIODevice& out, const char* data, qint64 size, const QString& fileName)
{
    if (out.write(data, size) != size)
        throw IoError(QStringLiteral("Cannot write %1: %2").arg(fileName, out.errorString()));
}

void OpenRegularFile(QFile& file, const QString& fileName)
{
    const QByteArray path = QFile::encodeName(fileName);
    const auto refuse = [&](const QString& reason) {
        throw IoError(QStringLiteral("Cannot open %1: %2").arg(fileName, reason));
    };
    struct stat info
    {
    };
    if (::stat(path.constData(), &info) != 0)
        refuse(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(info.st_mode))
        refuse(QStringLiteral("not a regular file"));
    // Non-blocking, in case the name was replaced by a FIFO since; checked again once open.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        refuse(QString::fromLocal8Bit(std::strerror(errno)));
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        refuse(QStringLiteral("not a regular file"));
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        refuse(file.errorString());
    }
}

void SaveStoreTo(const CaptureStore& store, const QString& fileName)
{
    WriteFromStoreAtomically(store, fileName, [&store, &fileName](QIODevice& out) {
        ReadStoredRows(store, [&](const char* records, qint64 rows) {
            WriteAll(out, records, rows * kRecordSize, fileName);
        });
    });
}

DataFiles::DataFiles(CaptureWindow& window, CapturePipeline& pipeline, CaptureHost& host,
                     FileDialogs* dialogs)
    : m_window(window), m_pipeline(pipeline), m_host(host), m_dialogs(dialogs)
{}

void DataFiles::Menu_Soubor_UlozitSSCClick()
{
    if (!m_dialogs)
        return;
    const QString fileName = m_dialogs->saveFileName(
        QStringLiteral("Zadejte soubor, do kterého se mají uložit data"), kSscFilter, kSscSuffix);
    if (fileName.isEmpty())
        return;
    try {
        SaveStoreTo(m_window.store(), fileName);
    } catch (const SerScopeError&) {
        MessageDialog(QStringLiteral("Při ukládání dat do: ") + fileName +
                          QStringLiteral(" nastala neznámá chyba"),
                      MsgKind::Error, mbOk);
        return;
    }
    m_pipeline.setDataSaved(true);
    if (SwitchOn(BehaviourSwitch::ShowInfoSucSave))
        MessageDialog(QStringLiteral("Data byla úspěšně uložena do: ") + fileName,
                      MsgKind::Information, mbOk);
}

bool DataFiles::loadConfirmed() const
{
    return !SwitchOn(BehaviourSwitch::ConfirmLoadData) || !m_host.captureShown() ||
           MessageDialog(QStringLiteral("Opravdu chcete načíst data ze souboru? Aktuální data "
                                        "budou nenávrátně ztracena (pokud nejsou uložena)."),
                         MsgKind::Confirmation, mbYes | mbNo) == mbYes;
}

void DataFiles::Menu_Soubor_OtevritSSCClick()
{
    if (!loadConfirmed())
        return;
    if (!m_dialogs)
        return;
    const QString fileName = m_dialogs->openFileName(
        QStringLiteral("Zvolte soubor, ze kterého se mají načíst data:"), kSscFilter, kSscSuffix);
    if (!fileName.isEmpty())
        OpenDataFile(fileName);
}

void DataFiles::OpenDroppedFile(const QString& fileName)
{
    if (QFileInfo(fileName).suffix().compare(kSscSuffix, Qt::CaseInsensitive) != 0) {
        MessageDialog(QStringLiteral("Soubor ") + fileName +
                          QStringLiteral(" nelze otevřít: do okna lze přetáhnout jen soubor dat "
                                         "SSC (*.SSC)."),
                      MsgKind::Error, mbOk);
        return;
    }
    if (loadConfirmed())
        OpenDataFile(fileName);
}

bool DataFiles::OpenDataFile(const QString& fileName)
{
    try {
        return openReplacingStore(fileName);
    } catch (const std::exception&) {
        m_pipeline.setHoldAppends(false);
        MessageDialog(QStringLiteral("Při načítání dat z: ") + fileName +
                          QStringLiteral(" nastala neznámá chyba !!"),
                      MsgKind::Error, mbOk);
        return false;
    }
}

bool DataFiles::openReplacingStore(const QString& fileName)
{
    const auto reportNoData = [] {
        MessageDialog(QStringLiteral("Soubor nelze načíst, nejsou v něm žádná data! "),
                      MsgKind::Error, mbOk);
    };
    QFile source;
    bool readable = true;
    try {
        OpenRegularFile(source, fileName);
    } catch (const IoError&) {
        readable = false; // reported as a file without data once the capture is cleared
    }
    if (readable && !FirstRecordIsARow(source)) {
        // Records that are no rows: the file holds no data, and the capture stays.
        reportNoData();
        return false;
    }

    // Expiries of the receive timeout keep their bytes pending while the store is replaced.
    m_pipeline.setHoldAppends(true);
    CaptureStore& store = m_window.store();
    m_host.clearCaptureSilently();
    // The views show the cleared capture during the copy. Only their repaints are delivered:
    // a whole event pass would run whatever is pending in the middle of the open, so that a
    // send would be appended and then copied over, a second open would run inside this one,
    // and a termination request would remove the store that the copy then creates again.
    // All of them run after the open instead.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);

    if (readable) {
        try {
            store.replaceWith(source);
        } catch (const IoError&) {
            // A file that cannot be copied leaves the store empty; reported as empty below.
        }
    }
    const qint64 rows = store.rowCount();
    m_window.SetScrollRange(rows - CaptureWindow::WindowSize);
    if (rows == 0) {
        // Released before the message: blocks received while it waits are formed as usual.
        m_pipeline.setHoldAppends(false);
        reportNoData();
        return false;
    }
    // A later row that does not split into 42 fields ends the filling; the rows before it are
    // shown and the file still counts as opened.
    (void)m_window.refill();
    // A held-back block follows the opened rows.
    m_pipeline.setHoldAppends(false);

    m_host.enableViews();
    if (!m_pipeline.Paused() && SwitchOn(BehaviourSwitch::PauseAfterLoadData))
        m_host.pauseCapture();
    m_host.showCaptionWithFile(fileName);
    if (SwitchOn(BehaviourSwitch::ShowInfoSucLoad))
        MessageDialog(QStringLiteral("Data byla úspěšně načtena z: ") + fileName,
                      MsgKind::Information, mbOk);
    // Blocks received since the hold ended are in no file.
    m_pipeline.setDataSaved(store.rowCount() == rows);
    return true;
}
