#pragma once

#include "base/core/Errors.h"
#include "capture/core/CaptureRow.h"

// Qt
#include <QFile>
#include <QString>
// std
#include <algorithm>
#include <functional>
#include <optional>

// Appending rows stopped: a file did not take them (errno), or the store reached its bound.
// Both files then end on their last whole row; rowsTaken whole rows of the failed append were
// kept.
class StoreWriteError : public IoError
{
public:
    StoreWriteError(const QString& fileName, int systemError, qint64 rowsTaken);
    // The store holds as many rows as its bound of boundBytes allows.
    [[nodiscard]] static StoreWriteError bound(const QString& fileName, qint64 boundBytes,
                                               qint64 rowsTaken);

    [[nodiscard]] const QString& fileName() const { return m_fileName; }
    // errno of the failed write; 0 when the bound was reached.
    [[nodiscard]] int systemError() const { return m_systemError; }
    [[nodiscard]] qint64 boundBytes() const { return m_boundBytes; }
    [[nodiscard]] qint64 rowsTaken() const { return m_rowsTaken; }
    void setRowsTaken(qint64 rows) { m_rowsTaken = rows; }

private:
    StoreWriteError(const QString& message, const QString& fileName, int systemError,
                    qint64 boundBytes, qint64 rowsTaken);

    QString m_fileName;
    int m_systemError;
    qint64 m_boundBytes;
    qint64 m_rowsTaken;
};

// Writes `count` records from record index `row` on of the open file `fd` (named fileName).
// When the file does not take them all, it is cut back to its last whole record and
// StoreWriteError tells how many of them stay.
void WriteRecordsAt(int fd, const QString& fileName, qint64 row, const CaptureRecord* records,
                    qsizetype count);
// The same for `count` records already in the file `from`, from its byte offset `offset` on,
// copied by the kernel. False, with nothing written, where the kernel cannot copy between these
// files.
bool CopyRecordsAt(int from, qint64 offset, int fd, const QString& fileName, qint64 row,
                   qint64 count);

// Receives every record the store appends while a recording runs.
class RowSink
{
public:
    virtual ~RowSink() = default;
    // Consecutive records in one go. Throws StoreWriteError when not all of them were written
    // (the file keeps only whole records).
    virtual void appendRows(const CaptureRecord* records, qsizetype count) = 0;
    // The same for `count` records of the open file `fd` from its byte offset `offset` on (the
    // capture store's own rows). By default read back and appended.
    virtual void appendRowsOf(int fd, qint64 offset, qint64 count);
    // A recording into a new file every period.
    [[nodiscard]] virtual bool splitsFiles() const { return false; }
    // Begins the next file of a split recording now. Throws IoError.
    virtual void startNextFile() {}
    // Changes whenever the rows begin to go into another file.
    [[nodiscard]] virtual quint64 fileSerial() const { return 0; }
};

// The capture store: a file of 270-byte records without a header, kept open while the
// program runs; record i is always at byte 270 * i (every access is positioned). Offsets are
// 64-bit. Every failure throws IoError; a failed append throws StoreWriteError.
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

    // Appends to the file and to the recording sink. When either file does not take every
    // record, or the bound is reached, both keep the same whole records: the store only those
    // the recording took as well. Throws StoreWriteError then.
    void append(const CaptureRecord& record);
    // Consecutive records in one write (long blocks).
    void append(const CaptureRecord* records, qsizetype count);
    // The most bytes the file may hold, in whole records; 0 = no bound.
    void setMaxBytes(qint64 bytes) { m_maxBytes = std::max<qint64>(0, bytes); }
    [[nodiscard]] qint64 maxBytes() const { return m_maxBytes; }
    // Records written after the stored rows without storing them (rows of a block still being
    // received): record i goes to row rowCount() + offset + i. They are no rows until
    // commitStaged, the recording does not get them, and any append, clear or replace writes
    // over them; neither the row count nor the generation changes. Returns false, with nothing
    // staged, when they would take the file past its bound or it does not take them.
    bool stage(qint64 offset, const CaptureRecord* records, qsizetype count);
    // The first count records after the stored rows, written by stage, become stored rows and
    // go to the recording sink, as append would store them (the same bound and failures).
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
    // Deletes and closes the file (program end). A large file's space is freed by a short-lived
    // process of its own, so that this returns at once however big the store has grown.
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
    // Cuts the file back to `rows` records.
    void cutTo(qint64 rows);
    // Before appending count rows to the open file: a new generation, and the count of them
    // that fits under the bound.
    qint64 startAppend(qint64 count);
    // After the file took rows `before`..rowCount() of `wanted`: the recording gets them
    // (toSink), and both keep the same whole rows. Throws StoreWriteError unless all were taken.
    void passToSink(qint64 before, qsizetype wanted, std::optional<StoreWriteError> failure,
                    const std::function<void(qint64 rows)>& toSink);
    [[noreturn]] void fail(const QString& what, const QString& reason) const;

    QString m_path;
    mutable QFile m_file;
    CaptureRecord m_buffer;
    RowSink* m_sink = nullptr;
    qint64 m_rows = 0;
    qint64 m_maxBytes = 0;
    quint64 m_generation = 0;
    mutable qint64 m_recordsRead = 0;
    qint64 m_recordsWritten = 0;
};
