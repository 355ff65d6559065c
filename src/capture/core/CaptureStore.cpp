#include "capture/core/CaptureStore.h"

// std
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>
// POSIX
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Writes at a byte offset of the file, never at the file position. Returns the bytes written
// before an error (errno tells it; a write that takes nothing counts as a full disk).
qint64 WriteAllAt(int fd, qint64 offset, const char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size_t(size - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            break;
        }
        done += n;
    }
    return done;
}

// Reads at a byte offset of the file. Returns the bytes read before an error (errno tells it)
// or the file's end.
qint64 ReadAllAt(int fd, qint64 offset, char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size_t(size - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = 0;
            break;
        }
        done += n;
    }
    return done;
}

// After a failed write of records from record index `row` on, of which `written` bytes made
// it: the file ends on its last whole record, and the error tells how many of them stay.
[[noreturn]] void EndOnWholeRecords(int fd, const QString& fileName, qint64 row, qint64 written,
                                    int error)
{
    // A part of a record would shift every later row.
    const qint64 whole = written / kRecordSize;
    (void)::ftruncate(fd, (row + whole) * kRecordSize);
    throw StoreWriteError(fileName, error, whole);
}

// Closing the last descriptor of a deleted file frees its blocks and drops its cached pages,
// which takes seconds for tens of gigabytes. Above this size a grandchild process closes it.
constexpr qint64 kFreeApartBytes = qint64(64) << 20;

// Closes every descriptor of the process but a and b.
void CloseAllBut(int a, int b)
{
    const unsigned low = unsigned(std::min(a, b));
    const unsigned high = unsigned(std::max(a, b));
    if (low > 0)
        ::close_range(0, low - 1, 0);
    if (high > low + 1)
        ::close_range(low + 1, high - 1, 0);
    ::close_range(high + 1, ~0U, 0);
}

// Gives a copy of the descriptor of a deleted file to a process of its own, which closes it
// once the caller has closed its own copy and then the returned descriptor (or has ended): the
// last close, which frees the file, is then that process's. Returns -1 when no process could be
// started.
int HandOverLastClose(int fd)
{
    int release[2];
    if (::pipe2(release, O_CLOEXEC) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        // Only the file and the pipe stay open, so that no pipe or socket of the program outlives
        // it; the grandchild is adopted by init, and nobody waits for it.
        CloseAllBut(fd, release[0]);
        if (::fork() == 0) {
            char byte;
            while (::read(release[0], &byte, 1) < 0 && errno == EINTR) {
            }
            ::close(fd);
        }
        ::_exit(0);
    }
    ::close(release[0]);
    if (child < 0) {
        ::close(release[1]);
        return -1;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return release[1];
}

// Generations are counted across all stores, so no two stores share one.
quint64 NextGeneration()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

} // namespace

CaptureStore::CaptureStore(const QString& path) : m_path(path), m_file(path)
{
    openFresh();
}

CaptureStore::~CaptureStore()
{
    m_file.close();
}

void CaptureStore::fail(const QString& what, const QString& reason) const
{
    throw IoError(QStringLiteral("%1 (%2): %3").arg(what, m_path, reason));
}

void CaptureStore::openFresh()
{
    m_file.close();
    m_rows = 0;
    m_generation = NextGeneration();
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered))
        fail(QStringLiteral("Cannot create the capture store"), m_file.errorString());
}

qint64 CaptureStore::rowCount() const
{
    return m_rows;
}

void CaptureStore::cutTo(qint64 rows)
{
    // Shrinking needs no space; should it fail, the rows beyond stay unused.
    (void)::ftruncate(m_file.handle(), rows * kRecordSize);
    m_rows = rows;
}

void CaptureStore::append(const CaptureRecord& record)
{
    append(&record, 1);
}

void CaptureStore::append(const CaptureRecord* records, qsizetype count)
{
    if (count <= 0)
        return;
    const qint64 before = m_rows;
    const auto fitting = qsizetype(startAppend(count));
    std::optional<StoreWriteError> failure;
    try {
        WriteRecordsAt(m_file.handle(), m_path, m_rows, records, fitting);
        m_rows += fitting;
    } catch (const StoreWriteError& e) {
        m_rows += e.rowsTaken();
        failure = e;
    }
    passToSink(before, count, failure,
               [&](qint64 rows) { m_sink->appendRows(records, qsizetype(rows)); });
}

bool CaptureStore::stage(qint64 offset, const CaptureRecord* records, qsizetype count)
{
    if (count <= 0 || !m_file.isOpen())
        return false;
    const qint64 first = m_rows + offset;
    if (m_maxBytes > 0 && (first + count) * kRecordSize > m_maxBytes)
        return false;
    const qint64 size = qint64(count) * kRecordSize;
    if (WriteAllAt(m_file.handle(), first * kRecordSize, reinterpret_cast<const char*>(records),
                   size) == size)
        return true;
    // What was staged is given up: the file ends on its stored rows again.
    cutTo(m_rows);
    return false;
}

void CaptureStore::commitStaged(qint64 count)
{
    if (count <= 0)
        return;
    const qint64 before = m_rows;
    const qint64 fitting = startAppend(count);
    m_rows += fitting;
    if (fitting < count)
        cutTo(m_rows);
    passToSink(before, qsizetype(count), std::nullopt, [&](qint64 rows) {
        m_sink->appendRowsOf(m_file.handle(), before * kRecordSize, rows);
    });
}

qint64 CaptureStore::startAppend(qint64 count)
{
    if (!m_file.isOpen())
        fail(QStringLiteral("The capture store is closed"), m_file.errorString());
    m_generation = NextGeneration();
    if (m_maxBytes <= 0)
        return count;
    return std::clamp<qint64>(m_maxBytes / kRecordSize - m_rows, 0, count);
}

void CaptureStore::passToSink(qint64 before, qsizetype wanted,
                              std::optional<StoreWriteError> failure,
                              const std::function<void(qint64 rows)>& toSink)
{
    if (!failure && m_rows - before < wanted)
        failure = StoreWriteError::bound(m_path, m_maxBytes, m_rows - before);
    if (m_sink && m_rows > before) {
        try {
            toSink(m_rows - before);
        } catch (const StoreWriteError& e) {
            // The store keeps only the rows the recording has as well.
            cutTo(before + e.rowsTaken());
            if (!failure)
                failure = e;
        }
    }
    if (failure) {
        failure->setRowsTaken(m_rows - before);
        throw *failure;
    }
}

CaptureRecord CaptureStore::read(qint64 row) const
{
    CaptureRecord record;
    read(row, &record, 1);
    return record;
}

void CaptureStore::write(qint64 row, const CaptureRecord& record)
{
    write(row, &record, 1);
}

void CaptureStore::read(qint64 first, CaptureRecord* records, qsizetype count) const
{
    if (first < 0 || count < 0 || first + count > m_rows)
        throw IoError(QStringLiteral("Read beyond the end of the capture store (row %1)")
                          .arg(first + count - 1));
    const qint64 size = qint64(count) * kRecordSize;
    if (ReadAllAt(m_file.handle(), first * kRecordSize, reinterpret_cast<char*>(records), size) !=
        size)
        fail(QStringLiteral("Cannot read the capture store"),
             errno == 0 ? QStringLiteral("the file is shorter than its rows") : systemError());
    m_recordsRead += count;
}

void CaptureStore::write(qint64 first, const CaptureRecord* records, qsizetype count)
{
    if (first < 0 || count < 0 || first + count > m_rows)
        throw IoError(QStringLiteral("Write beyond the end of the capture store (row %1)")
                          .arg(first + count - 1));
    const qint64 size = qint64(count) * kRecordSize;
    if (WriteAllAt(m_file.handle(), first * kRecordSize, reinterpret_cast<const char*>(records),
                   size) != size)
        fail(QStringLiteral("Cannot write to the capture store"), systemError());
    m_recordsWritten += count;
}

void CaptureStore::clear()
{
    openFresh();
}

void CaptureStore::replaceWith(QFile& source)
{
    openFresh();
    const auto failCopy = [&](const QString& reason) {
        openFresh();
        throw IoError(QStringLiteral("Cannot copy %1 to the capture store: %2")
                          .arg(source.fileName(), reason));
    };
    const int in = source.handle();
    const int out = m_file.handle();
    // The kernel copies without the data passing through the program where it can; both
    // offsets are explicit, so neither file's position matters.
    loff_t inOffset = 0;
    loff_t outOffset = 0;
    for (;;) {
        const ssize_t n = ::copy_file_range(in, &inOffset, out, &outOffset, 64 << 20, 0);
        if (n > 0)
            continue;
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        if (outOffset > 0 ||
            (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP))
            failCopy(systemError());
        // Not possible between these files: copy through a buffer.
        QByteArray chunk(4 << 20, Qt::Uninitialized);
        for (;;) {
            const ssize_t got = ::pread(in, chunk.data(), size_t(chunk.size()), inOffset);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                failCopy(systemError());
            if (got == 0)
                break;
            if (WriteAllAt(out, outOffset, chunk.constData(), got) != got)
                failCopy(systemError());
            inOffset += got;
            outOffset += got;
        }
        break;
    }
    m_rows = outOffset / kRecordSize;
    // A rest shorter than a record is no row; later records must start right after the last.
    if (outOffset % kRecordSize != 0 && !m_file.resize(m_rows * kRecordSize))
        failCopy(m_file.errorString());
}

void CaptureStore::closeAndRemove()
{
    QFile::remove(m_path);
    int release = -1;
    if (m_file.isOpen()) {
        struct stat info
        {
        };
        const int fd = m_file.handle();
        if (::fstat(fd, &info) == 0 && qint64(info.st_blocks) * 512 > kFreeApartBytes)
            release = HandOverLastClose(fd);
    }
    m_file.close();
    if (release >= 0)
        ::close(release);
    m_rows = 0;
    m_generation = NextGeneration();
}

StoreWriteError::StoreWriteError(const QString& message, const QString& fileName, int systemError,
                                 qint64 boundBytes, qint64 rowsTaken)
    : IoError(message), m_fileName(fileName), m_systemError(systemError), m_boundBytes(boundBytes),
      m_rowsTaken(rowsTaken)
{}

StoreWriteError::StoreWriteError(const QString& fileName, int systemError, qint64 rowsTaken)
    : StoreWriteError(QStringLiteral("Cannot write to %1: %2")
                          .arg(fileName, QString::fromLocal8Bit(std::strerror(systemError))),
                      fileName, systemError, 0, rowsTaken)
{}

StoreWriteError StoreWriteError::bound(const QString& fileName, qint64 boundBytes, qint64 rowsTaken)
{
    return StoreWriteError(
        QStringLiteral("%1 has reached its bound of %2 bytes").arg(fileName).arg(boundBytes),
        fileName, 0, boundBytes, rowsTaken);
}

void WriteRecordsAt(int fd, const QString& fileName, qint64 row, const CaptureRecord* records,
                    qsizetype count)
{
    const qint64 size = qint64(count) * kRecordSize;
    const qint64 written =
        WriteAllAt(fd, row * kRecordSize, reinterpret_cast<const char*>(records), size);
    if (written != size)
        EndOnWholeRecords(fd, fileName, row, written, errno);
}

bool CopyRecordsAt(int from, qint64 offset, int fd, const QString& fileName, qint64 row,
                   qint64 count)
{
    const qint64 size = count * kRecordSize;
    loff_t in = offset;
    loff_t out = row * kRecordSize;
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::copy_file_range(from, &in, fd, &out, size_t(size - done), 0);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (done == 0 && n < 0 &&
            (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            return false;
        // A source shorter than its rows counts as a failed read.
        EndOnWholeRecords(fd, fileName, row, done, n == 0 ? EIO : errno);
    }
    return true;
}

void RowSink::appendRowsOf(int fd, qint64 offset, qint64 count)
{
    constexpr qint64 kChunk = 4096;
    std::vector<CaptureRecord> records(size_t(std::min(count, kChunk)));
    for (qint64 done = 0; done < count;) {
        const qint64 n = std::min(count - done, kChunk);
        const qint64 size = n * kRecordSize;
        if (ReadAllAt(fd, offset + done * kRecordSize, reinterpret_cast<char*>(records.data()),
                      size) != size)
            throw StoreWriteError(QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd)),
                                  errno == 0 ? EIO : errno, done);
        try {
            appendRows(records.data(), qsizetype(n));
        } catch (StoreWriteError& e) {
            e.setRowsTaken(done + e.rowsTaken());
            throw;
        }
        done += n;
    }
}
