#pragma once

// Qt
#include <QDateTime>
#include <QFile>
#include <QObject>
// std
#include <functional>

class CapturePipeline;

// Writes every block the capture stores to a text file as well, for tail -f and grep: one line
// per up to 40 bytes,
//   YYYY-MM-DD HH:MM:SS.mmm D OFFSET HEX |TEXT|
// with the block's stamp and its date, the direction R or S, the offset of the line's first
// byte in its block, the bytes as upper-case hex digits separated by one blank, and the same
// bytes as Windows-1250 characters in UTF-8 ('.' for control bytes and bytes without a
// printable character). The file is appended to and flushed after each block.
class TextLog : public QObject
{
    Q_OBJECT
public:
    explicit TextLog(CapturePipeline& pipeline, QObject* parent = nullptr);

    // Opens the file for appending, creating it; false with the reason when it cannot.
    bool open(const QString& fileName, QString* reason = nullptr);
    [[nodiscard]] bool isOpen() const { return m_file.isOpen(); }
    // The local date and time the stamps are dated by (tests).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // Writes one block. A write that fails is reported as an error once and ends the text log.
    void write(char direction, const QByteArray& bytes, QTime stamp);

    // The lines of a block stamped at `at`.
    [[nodiscard]] static QByteArray BlockLines(const QByteArray& bytes, char direction,
                                               const QDateTime& at);
    // A block's stamp with its date: today's, or yesterday's for a stamp later in the day than
    // `now` by more than half a day (the block ended before midnight).
    [[nodiscard]] static QDateTime StampDateTime(QTime stamp, const QDateTime& now);

private:
    QFile m_file;
    std::function<QDateTime()> m_clock;
};
