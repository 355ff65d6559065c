#include "port/core/Terminal.h"

#include "base/core/Conversions.h"
#include "capture/core/CapturePipeline.h"
#include "port/device/SerialDevice.h"

// std
#include <algorithm>
#include <array>
#include <tuple>

namespace Terminal {

QByteArray KeyBytes(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QByteArray(1, '\r');
    case Qt::Key_Backspace:
        return QByteArray(1, '\b');
    case Qt::Key_Escape:
        return QByteArray(1, '\x1B');
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return QByteArray(1, '\t');
    default:
        break;
    }
    if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier)) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return QByteArray(1, char(key - Qt::Key_A + 1));
        if (key == Qt::Key_At || (key >= Qt::Key_BracketLeft && key <= Qt::Key_Underscore))
            return QByteArray(1, char(key - Qt::Key_At));
        return {};
    }
    // Keys without a character, and the platform's own texts for them (Delete, ...).
    if (text.size() != 1 || text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7F)
        return {};
    return Conv::TextToBytes(text);
}

bool IsEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace Terminal

TerminalSession::TerminalSession(SerialDevice& device, CapturePipeline& pipeline, QObject* parent)
    : QObject(parent), m_device(device), m_pipeline(pipeline)
{
    connect(&pipeline, &CapturePipeline::blockReceived, this,
            [this](const QByteArray& bytes) { Q_EMIT textReceived(textOf(bytes)); });
}

void TerminalSession::ComTerminalKeyPress(const QByteArray& bytes)
{
    type(bytes, m_options ? m_options() : TerminalOptions{});
}

void TerminalSession::ComTerminalEnter()
{
    const TerminalOptions options = m_options ? m_options() : TerminalOptions{};
    type(Comm::LineEndBytes(options.enter), options);
}

void TerminalSession::type(const QByteArray& bytes, const TerminalOptions& options)
{
    if (bytes.isEmpty() || !m_device.isOpen() || m_pipeline.Paused())
        return;
    // The result of the write is not looked at. The write does not wait; a key typed while an
    // earlier write still goes out is not sent, and not echoed.
    if (m_device.startWrite(bytes) && options.echo)
        Q_EMIT textReceived(echoOf(bytes));
}

void TerminalSession::cleared()
{
    m_state = {};
    m_escapes.reset();
}

void TerminalSession::setColumns(int columns)
{
    m_columns = std::max(1, columns);
}

namespace {

// Received bytes are filtered a part at a time, so that only the text the scroll-back can
// show is held, however long the block.
constexpr qsizetype kPart = 64 << 10;

const std::array<QChar, 256>& shownChars()
{
    static const std::array<QChar, 256> chars = [] {
        std::array<QChar, 256> table;
        for (int b = 0; b < 256; ++b)
            table[size_t(b)] = Conv::VisibleChar(char(b));
        table[size_t('\t')] = u'\t';
        return table;
    }();
    return chars;
}

} // namespace

template <typename LineStart, typename Chars>
void TerminalSession::walk(const QByteArray& bytes, qsizetype from, LineState& state,
                           LineStart&& lineStart, Chars&& chars) const
{
    const char* const p = bytes.constData();
    const qsizetype n = bytes.size();
    for (qsizetype i = from; i < n;) {
        const char byte = p[i];
        if (byte == '\r' || byte == '\n') {
            // LF right after CR is part of the same break.
            const bool breaks = byte == '\r' || !state.afterCr;
            state.afterCr = byte == '\r';
            ++i;
            if (breaks) {
                state.column = 0;
                lineStart(i, state);
            }
            continue;
        }
        state.afterCr = false;
        if (byte == '\t') {
            if (state.column > 0 && state.column + TabWidth - state.column % TabWidth > m_columns) {
                state.column = 0;
                lineStart(i, state);
            }
            state.column += TabWidth - state.column % TabWidth;
            chars(i, i + 1);
            ++i;
            continue;
        }
        // A run of characters up to the next CR, LF or tab, a display line at a time.
        qsizetype end = i + 1;
        while (end < n && p[end] != '\r' && p[end] != '\n' && p[end] != '\t')
            ++end;
        while (i < end) {
            if (state.column >= m_columns) {
                state.column = 0;
                lineStart(i, state);
            }
            const qsizetype take = std::min<qsizetype>(end - i, m_columns - state.column);
            chars(i, i + take);
            state.column += int(take);
            i += take;
        }
    }
}

TerminalText TerminalSession::textOf(const QByteArray& bytes)
{
    const TerminalStyle before = m_escapes.style();
    EscapeFilter::Output text;
    LineStarts lines(m_state);
    for (qsizetype at = 0; at < bytes.size(); at += kPart) {
        m_escapes.filter(QByteArrayView(bytes).sliced(at, std::min(kPart, bytes.size() - at)),
                         text);
        findLines(text, lines);
    }
    return layOut(text, before, lines);
}

TerminalText TerminalSession::echoOf(const QByteArray& bytes)
{
    TerminalStyle echo;
    echo.echo = true;
    EscapeFilter::Output text{bytes, {}};
    LineStarts lines(m_state);
    findLines(text, lines);
    return layOut(text, echo, lines);
}

void TerminalSession::findLines(EscapeFilter::Output& text, LineStarts& lines) const
{
    walk(
        text.plain, lines.walked - lines.cut, lines.state,
        [&lines](qsizetype at, const LineState& now) {
            const std::pair start{lines.cut + at, now};
            if (lines.starts.size() < size_t(ScrollBackLines))
                lines.starts.push_back(start);
            else
                lines.starts[size_t(lines.lines % ScrollBackLines)] = start;
            ++lines.lines;
        },
        [](qsizetype, qsizetype) {});
    lines.walked = lines.cut + text.plain.size();
    if (lines.lines < ScrollBackLines)
        return;
    // The bytes before the first line kept go once they are as many as the rest, so that
    // moving the rest costs O(bytes) in all.
    const qsizetype cut = lines.starts[size_t(lines.lines % ScrollBackLines)].first - lines.cut;
    if (cut < text.plain.size() - cut)
        return;
    text.plain.remove(0, cut);
    // Of the style changes before the cut only the last one is still in force.
    QList<std::pair<qsizetype, TerminalStyle>>& styles = text.styles;
    const qsizetype before = std::partition_point(styles.cbegin(), styles.cend(),
                                                  [cut](const auto& s) { return s.first < cut; }) -
                             styles.cbegin();
    if (before > 0) {
        styles.remove(0, before - 1);
        styles.front().first = cut;
    }
    for (auto& style : styles)
        style.first -= cut;
    lines.cut += cut;
}

TerminalText TerminalSession::layOut(const EscapeFilter::Output& text, const TerminalStyle& first,
                                     const LineStarts& lines)
{
    // Only the last ScrollBackLines display lines are converted.
    qsizetype from = 0;
    LineState state = m_state;
    const bool dropped = lines.lines >= ScrollBackLines;
    if (dropped) {
        std::tie(from, state) = lines.starts[size_t(lines.lines % ScrollBackLines)];
        from -= lines.cut;
    }

    const QByteArray& bytes = text.plain;
    const QList<std::pair<qsizetype, TerminalStyle>>& styles = text.styles;
    const std::array<QChar, 256>& shown = shownChars();
    const uchar* const p = reinterpret_cast<const uchar*>(bytes.constData());
    TerminalText out;
    // At most a character and a line break for each byte, and the break before the kept lines.
    out.text = QString(2 * (bytes.size() - from) + 1, Qt::Uninitialized);
    QChar* const begin = out.text.data();
    QChar* at = begin;
    if (dropped)
        *at++ = u'\n';
    // The style changes take effect at the first character they precede.
    TerminalStyle style = first;
    out.setStyle(0, style);
    qsizetype nextStyle = 0;
    walk(
        bytes, from, state, [&at](qsizetype, const LineState&) { *at++ = u'\n'; },
        [&](qsizetype a, qsizetype b) {
            while (a < b) {
                qsizetype end = b;
                if (nextStyle < styles.size() && styles[nextStyle].first <= a) {
                    while (nextStyle < styles.size() && styles[nextStyle].first <= a)
                        style = styles[nextStyle++].second;
                    out.setStyle(at - begin, style);
                }
                if (nextStyle < styles.size())
                    end = std::min(end, styles[nextStyle].first);
                for (qsizetype i = a; i < end; ++i)
                    *at++ = shown[p[i]];
                a = end;
            }
        });
    out.text.truncate(at - begin);
    m_state = state;
    return out;
}
