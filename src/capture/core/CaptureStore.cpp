#include "capture/core/CaptureStore.h"

#include "base/core/Errors.h"

// std
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>
// POSIX
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Generations are counted across all stores, so no two stores share one.
quint64 NextGeneration()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

} // namespace

void RowSink::appendRowsOf(int fd, qint64 offset, qint64 count)
{
    constexpr qint64 kChunk = 4096;
    std::vector<CaptureRecord> records(size_t(std::min(count, kChunk)));
    for (qint64 done = 0; done < count;) {
        const qint64 n = std::min(count - done, kChunk);
        auto* out = reinterpret_cast<char*>(records.data());
        const qint64 size = n * kRecordSize;
        for (qint64 got = 0; got < size;) {
            const ssize_t r =
                ::pread(fd, out + got, size_t(size - got), offset + done * kRecordSize + got);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                throw IoError(QStringLiteral("Cannot read the capture store: %1")
                                  .arg(r == 0 ? QStringLiteral("the file is shorter than its rows")
                                              : systemError()));
            got += r;
        }
        appendRows(records.data(), qsizetype(n));
        done += n;
    }
}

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

qint64 CaptureStore::writeAt(qint64 offset, const char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n =
            ::pwrite(m_file.handle(), data + done, size_t(size - done), offset + done);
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

void CaptureStore::append(const CaptureRecord& record)
{
    append(&record, 1);
}

void CaptureStore::append(const CaptureRecord* records, qsizetype count)
{
    if (count <= 0)
        return;
    if (!m_file.isOpen())
        fail(QStringLiteral("The capture store is closed"), m_file.errorString());
    m_generation = NextGeneration();
    const qint64 size = qint64(count) * kRecordSize;
    const qint64 written =
        writeAt(m_rows * kRecordSize, reinterpret_cast<const char*>(records), size);
    if (written != size) {
        // Whole records that made it stay; the rest of the file is overwritten later.
        const QString reason = systemError();
        m_rows += written / kRecordSize;
        fail(QStringLiteral("Cannot write to the capture store"), reason);
    }
    m_rows += count;
    if (m_sink)
        m_sink->appendRows(records, count);
}

void CaptureStore::stage(qint64 offset, const CaptureRecord* records, qsizetype count)
{
    if (count <= 0)
        return;
    if (!m_file.isOpen())
        fail(QStringLiteral("The capture store is closed"), m_file.errorString());
    const qint64 size = qint64(count) * kRecordSize;
    if (writeAt((m_rows + offset) * kRecordSize, reinterpret_cast<const char*>(records), size) !=
        size)
        fail(QStringLiteral("Cannot write to the capture store"), systemError());
}

void CaptureStore::commitStaged(qint64 count)
{
    if (count <= 0)
        return;
    m_generation = NextGeneration();
    const qint64 first = m_rows;
    m_rows += count;
    if (m_sink)
        m_sink->appendRowsOf(m_file.handle(), first * kRecordSize, count);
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
    auto* out = reinterpret_cast<char*>(records);
    const qint64 size = qint64(count) * kRecordSize;
    qint64 done = 0;
    while (done < size) {
        const ssize_t n =
            ::pread(m_file.handle(), out + done, size_t(size - done), first * kRecordSize + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(QStringLiteral("Cannot read the capture store"),
                 n == 0 ? QStringLiteral("the file is shorter than its rows") : systemError());
        done += n;
    }
    m_recordsRead += count;
}

void CaptureStore::write(qint64 first, const CaptureRecord* records, qsizetype count)
{
    if (first < 0 || count < 0 || first + count > m_rows)
        throw IoError(QStringLiteral("Write beyond the end of the capture store (row %1)")
                          .arg(first + count - 1));
    const qint64 size = qint64(count) * kRecordSize;
    if (writeAt(first * kRecordSize, reinterpret_cast<const char*>(records), size) != size)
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
            if (writeAt(outOffset, chunk.constData(), got) != got)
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
    m_file.close();
    QFile::remove(m_path);
    m_rows = 0;
    m_generation = NextGeneration();
}
