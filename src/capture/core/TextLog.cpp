#include "capture/core/TextLog.h"

#include "base/core/Application.h"
#include "base/core/Conversions.h"
#include "base/core/Errors.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/CaptureRow.h"

// std
#include <algorithm>
#include <array>

namespace {

// Text is written to the file in pieces of about this size, so a 16 MiB block does not take
// its whole text in memory at once.
constexpr qsizetype kPieceBytes = 1 << 20;

// Each byte's character in UTF-8 (at most 3 bytes), '.' where it has none that prints.
struct Printed
{
    char bytes[3];
    int size;
};
const std::array<Printed, 256>& printed()
{
    static const std::array<Printed, 256> table = [] {
        std::array<Printed, 256> t{};
        for (int b = 0; b < 256; ++b) {
            const QChar c = Conv::BytesToText(QByteArray(1, char(b))).at(0);
            const QByteArray utf8 = c.isPrint() ? QString(c).toUtf8() : QByteArray(".");
            Printed& p = t[size_t(b)];
            p.size = int(utf8.size());
            std::copy(utf8.begin(), utf8.end(), p.bytes);
        }
        return t;
    }();
    return table;
}

// Appends one line; written through a pointer into room reserved for it, as a large block
// makes hundreds of thousands of lines.
void appendLine(QByteArray& out, const QByteArray& prefix, qint64 offset, const char* bytes, int n)
{
    static const char digits[] = "0123456789ABCDEF";
    const qsizetype start = out.size();
    // prefix, 20 digits of offset, blank, 3 per hex byte, " |", 3 per character, "|\n"
    out.resize(start + prefix.size() + 21 + 3 * n + 2 + 3 * n + 2);
    char* p = out.data() + start;
    p = std::copy(prefix.begin(), prefix.end(), p);
    char number[20];
    int length = 0;
    do {
        number[length++] = char('0' + offset % 10);
        offset /= 10;
    } while (offset > 0);
    while (length > 0)
        *p++ = number[--length];
    const auto& table = printed();
    for (int i = 0; i < n; ++i) {
        const uchar b = uchar(bytes[i]);
        *p++ = ' ';
        *p++ = digits[b >> 4];
        *p++ = digits[b & 15];
    }
    *p++ = ' ';
    *p++ = '|';
    for (int i = 0; i < n; ++i) {
        const Printed& c = table[uchar(bytes[i])];
        p = std::copy(c.bytes, c.bytes + c.size, p);
    }
    *p++ = '|';
    *p++ = '\n';
    out.resize(p - out.constData());
}

QByteArray linePrefix(char direction, const QDateTime& at)
{
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1() + ' ' + direction +
           ' ';
}

// Calls piece with the text of the block's lines, a piece at a time.
template <typename Piece>
void forEachPiece(const QByteArray& bytes, char direction, const QDateTime& at, Piece piece)
{
    const QByteArray prefix = linePrefix(direction, at);
    QByteArray out;
    out.reserve(std::min<qsizetype>(kPieceBytes + 512, (bytes.size() / kBytesPerRow + 1) * 200));
    for (qsizetype offset = 0; offset < bytes.size(); offset += kBytesPerRow) {
        const int n = int(std::min<qsizetype>(kBytesPerRow, bytes.size() - offset));
        appendLine(out, prefix, offset, bytes.constData() + offset, n);
        if (out.size() >= kPieceBytes) {
            if (!piece(out))
                return;
            out.clear();
        }
    }
    if (!out.isEmpty())
        piece(out);
}

} // namespace

TextLog::TextLog(CapturePipeline& pipeline, QObject* parent)
    : QObject(parent), m_clock([] { return QDateTime::currentDateTime(); })
{
    connect(&pipeline, &CapturePipeline::blockStored, this, &TextLog::write);
}

bool TextLog::open(const QString& fileName, QString* reason)
{
    m_file.close();
    m_file.setFileName(fileName);
    // Unbuffered: every piece goes to the operating system at once.
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return true;
    if (reason)
        *reason = m_file.errorString();
    return false;
}

void TextLog::write(char direction, const QByteArray& bytes, QTime stamp)
{
    if (!m_file.isOpen() || bytes.isEmpty())
        return;
    bool written = true;
    forEachPiece(bytes, direction, StampDateTime(stamp, m_clock()), [&](const QByteArray& text) {
        written = m_file.write(text) == text.size();
        return written;
    });
    if (written)
        return;
    const QString reason = m_file.errorString();
    m_file.close();
    // Reported here: the pipeline that announced the block goes on storing the next ones.
    App::ReportEscapedError(
        std::make_exception_ptr(
            IoError(QStringLiteral("Cannot write to the text log %1: %2; the text log is stopped")
                        .arg(m_file.fileName(), reason))),
        this);
}

QByteArray TextLog::BlockLines(const QByteArray& bytes, char direction, const QDateTime& at)
{
    QByteArray all;
    forEachPiece(bytes, direction, at, [&all](const QByteArray& text) {
        all.append(text);
        return true;
    });
    return all;
}

QDateTime TextLog::StampDateTime(QTime stamp, const QDateTime& now)
{
    constexpr int halfDayMs = 12 * 3600 * 1000;
    QDate date = now.date();
    if (stamp.msecsSinceStartOfDay() - now.time().msecsSinceStartOfDay() > halfDayMs)
        date = date.addDays(-1);
    return QDateTime(date, stamp);
}
