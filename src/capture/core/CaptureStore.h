#pragma once

#include "capture/core/CaptureRow.h"

// Qt
#include <QFile>
#include <QString>

// Receives every record the store appends while a recording runs.
class RowSink
{
public:
    virtual ~RowSink() = default;
    // Throws IoError when the record cannot be written.
    virtual void appendRow(const CaptureRecord& record) = 0;
    // Consecutive records in one go; by default one by one.
    virtual void appendRows(const CaptureRecord* records, qsizetype count)
    {
        for (qsizetype i = 0; i < count; ++i)
            appendRow(records[i]);
    }
    // count records that the store has already written to its file, from byte offset on; by
    // default read back and appended.
    virtual void appendRowsOf(int fd, qint64 offset, qint64 count);
};

// The capture store: a file of 270-byte records without a header, kept open while the
// program runs; record i is always at byte 270 * i (every access is positioned). Offsets are
// 64-bit. Every failure throws IoError.
class CaptureStore
{
public:
    // Creates the file empty (an old file of that name is overwritten).
    explicit CaptureStore(const QString& path);
    ~CaptureStore();
    CaptureStore(const CaptureStore&) = delete;
    CaptureStore& operator=(const CaptureStore&) = delete;

    const QString& path() const { return m_path; }
    [[nodiscard]] qint64 rowCount() const; // N = file size / 270
    // Changes whenever rows are appended or the store is emptied or replaced, and is never the
    // same for two stores. Rows written back in place keep their text (only their colouring
    // changes), so a row's text stays the same as long as the generation does.
    [[nodiscard]] quint64 generation() const { return m_generation; }

    void append(const CaptureRecord& record); // also to the recording sink
    // Consecutive records in one write (long blocks).
    void append(const CaptureRecord* records, qsizetype count);
    // Records written after the stored rows without storing them (rows of a block still being
    // received): record i goes to row rowCount() + offset + i. They are no rows until
    // commitStaged, the recording does not get them, and any append, clear or replace writes
    // over them. Neither the row count nor the generation changes.
    void stage(qint64 offset, const CaptureRecord* records, qsizetype count);
    // The first count records after the stored rows, written by stage, become stored rows and
    // go to the recording sink.
    void commitStaged(qint64 count);
    [[nodiscard]] CaptureRecord read(qint64 row) const;
    void write(qint64 row, const CaptureRecord& record);
    // Consecutive records in one read or write (long passes over the store).
    void read(qint64 first, CaptureRecord* records, qsizetype count) const;
    void write(qint64 first, const CaptureRecord* records, qsizetype count);

    // The shared row buffer of ReadStoredRow / WriteStoredRow.
    CaptureRecord& rowBuffer() { return m_buffer; }
    void ReadStoredRow(qint64 row) { m_buffer = read(row); }
    void WriteStoredRow(qint64 row) { write(row, m_buffer); }

    // Truncates to zero records (closed and created anew).
    void clear();
    // Replaces the content with the whole records of an open file, copied from its start
    // whatever its position; a shorter rest is dropped. The store stays writable whatever the
    // source's attributes. Throws IoError; on failure the store is empty.
    void replaceWith(QFile& source);
    // Closes and deletes the file (program end).
    void closeAndRemove();

    void setRecordingSink(RowSink* sink) { m_sink = sink; }
    [[nodiscard]] RowSink* recordingSink() const { return m_sink; }
    [[nodiscard]] bool recording() const { return m_sink != nullptr; }

    // Records read since the last reset (benchmarks).
    [[nodiscard]] qint64 recordsRead() const { return m_recordsRead; }
    void resetRecordsRead() { m_recordsRead = 0; }
    // Records written back in place since the last reset (tests and benchmarks).
    [[nodiscard]] qint64 recordsWritten() const { return m_recordsWritten; }
    void resetRecordsWritten() { m_recordsWritten = 0; }

private:
    void openFresh();
    // Writes at a byte offset of the file, never at the file position. Returns the bytes written
    // before an error (errno tells it).
    qint64 writeAt(qint64 offset, const char* data, qint64 size);
    [[noreturn]] void fail(const QString& what, const QString& reason) const;

    QString m_path;
    mutable QFile m_file;
    CaptureRecord m_buffer;
    RowSink* m_sink = nullptr;
    qint64 m_rows = 0;
    quint64 m_generation = 0;
    mutable qint64 m_recordsRead = 0;
    qint64 m_recordsWritten = 0;
};
