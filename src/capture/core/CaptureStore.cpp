#include "capture/core/CaptureStore.h"

#include "app/core/Errors.h"

// Qt
#include <QFileInfo>
// std
#include <cerrno>
#include <cstring>
// POSIX
#include <unistd.h>

CaptureStore::CaptureStore(const QString& path) : m_path(path), m_file(path)
{
    openFresh();
}

CaptureStore::~CaptureStore()
{
    m_file.close();
}

void CaptureStore::fail(const QString& what) const
{
    throw IoError(QStringLiteral("%1 (%2): %3").arg(what, m_path, m_file.errorString()));
}

void CaptureStore::openFresh()
{
    m_file.close();
    // Unbuffered: every record goes to the operating system at once.
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered))
        fail(QStringLiteral("Cannot create the capture store"));
    m_rows = 0;
}

qint64 CaptureStore::rowCount() const
{
    return m_rows;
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
        fail(QStringLiteral("The capture store is closed"));
    const qint64 offset = m_rows * kRecordSize;
    const qint64 size = qint64(count) * kRecordSize;
    if ((m_file.pos() != offset && !m_file.seek(offset)) ||
        m_file.write(reinterpret_cast<const char*>(records), size) != size) {
        // Whole records that made it stay; the rest of the file is overwritten later.
        m_rows = m_file.size() / kRecordSize;
        fail(QStringLiteral("Cannot write to the capture store"));
    }
    m_rows += count;
    if (m_sink)
        m_sink->appendRows(records, count);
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
    if (!m_file.seek(first * kRecordSize) ||
        m_file.read(reinterpret_cast<char*>(records), size) != size)
        fail(QStringLiteral("Cannot read the capture store"));
    m_recordsRead += count;
}

void CaptureStore::write(qint64 first, const CaptureRecord* records, qsizetype count)
{
    if (first < 0 || count < 0 || first + count > m_rows)
        throw IoError(QStringLiteral("Write beyond the end of the capture store (row %1)")
                          .arg(first + count - 1));
    const qint64 size = qint64(count) * kRecordSize;
    if (!m_file.seek(first * kRecordSize) ||
        m_file.write(reinterpret_cast<const char*>(records), size) != size)
        fail(QStringLiteral("Cannot write to the capture store"));
}

void CaptureStore::clear()
{
    openFresh();
}

void CaptureStore::replaceWith(const QString& sourceFile)
{
    openFresh();
    QFile source(sourceFile);
    if (!source.open(QIODevice::ReadOnly))
        throw IoError(QStringLiteral("Cannot open %1: %2").arg(sourceFile, source.errorString()));
    const auto failCopy = [&](const QString& reason) {
        openFresh();
        throw IoError(
            QStringLiteral("Cannot copy %1 to the capture store: %2").arg(sourceFile, reason));
    };
    // The kernel copies without the data passing through the program where it can.
    bool copied = false;
    for (;;) {
        const ssize_t n =
            ::copy_file_range(source.handle(), nullptr, m_file.handle(), nullptr, 64 << 20, 0);
        if (n > 0) {
            copied = true;
            continue;
        }
        if (n == 0)
            break;
        if (copied || (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP))
            failCopy(QString::fromLocal8Bit(std::strerror(errno)));
        // Not possible between these files: copy through a buffer.
        QByteArray chunk;
        while (!(chunk = source.read(4 << 20)).isEmpty()) {
            if (m_file.write(chunk) != chunk.size())
                failCopy(m_file.errorString());
        }
        if (source.error() != QFileDevice::NoError)
            failCopy(source.errorString());
        break;
    }
    m_rows = m_file.size() / kRecordSize;
}

void CaptureStore::closeAndRemove()
{
    m_file.close();
    QFile::remove(m_path);
    m_rows = 0;
}
