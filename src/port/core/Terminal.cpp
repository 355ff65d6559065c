#include "port/core/Terminal.h"

#include "base/core/Conversions.h"
#include "capture/core/CapturePipeline.h"
#include "port/device/SerialDevice.h"

// std
#include <algorithm>
#include <array>
#include <tuple>
#include <vector>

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

} // namespace Terminal

TerminalSession::TerminalSession(SerialDevice& device, CapturePipeline& pipeline, QObject* parent)
    : QObject(parent), m_device(device), m_pipeline(pipeline)
{
    connect(&pipeline, &CapturePipeline::blockReceived, this,
            [this](const QByteArray& bytes) { Q_EMIT textReceived(textOf(bytes)); });
}

void TerminalSession::ComTerminalKeyPress(const QByteArray& bytes)
{
    if (bytes.isEmpty() || !m_device.isOpen() || m_pipeline.Paused())
        return;
    // The result is not looked at: only what the device echoes shows. The write does not wait;
    // a key typed while an earlier write still goes out is not sent.
    (void)m_device.startWrite(bytes);
}

void TerminalSession::cleared()
{
    m_state = {};
}

void TerminalSession::setColumns(int columns)
{
    m_columns = std::max(1, columns);
}

namespace {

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

QString TerminalSession::textOf(const QByteArray& bytes)
{
    // Each byte starts at most one display line, so only a block of at least ScrollBackLines
    // bytes can fill the scroll-back: then the starts of its last ScrollBackLines display
    // lines are found first, and the bytes before them are never converted.
    qsizetype from = 0;
    LineState state = m_state;
    bool dropped = false;
    if (bytes.size() >= ScrollBackLines) {
        std::vector<std::pair<qsizetype, LineState>> starts(ScrollBackLines);
        qsizetype lines = 0;
        LineState scan = m_state;
        walk(
            bytes, 0, scan,
            [&](qsizetype at, const LineState& now) {
                starts[size_t(lines++ % ScrollBackLines)] = {at, now};
            },
            [](qsizetype, qsizetype) {});
        if (lines >= ScrollBackLines) {
            std::tie(from, state) = starts[size_t(lines % ScrollBackLines)];
            dropped = true;
        }
    }

    const std::array<QChar, 256>& shown = shownChars();
    const uchar* const p = reinterpret_cast<const uchar*>(bytes.constData());
    // At most a character and a line break for each byte, and the break before the kept lines.
    QString text(2 * (bytes.size() - from) + 1, Qt::Uninitialized);
    QChar* out = text.data();
    if (dropped)
        *out++ = u'\n';
    walk(
        bytes, from, state, [&out](qsizetype, const LineState&) { *out++ = u'\n'; },
        [&out, &shown, p](qsizetype a, qsizetype b) {
            for (qsizetype i = a; i < b; ++i)
                *out++ = shown[p[i]];
        });
    text.truncate(out - text.constData());
    m_state = state;
    return text;
}

namespace Terminal {

void KeepLastLines(QString& text, qsizetype& breaks, int lines)
{
    if (breaks < lines)
        return;
    // Cut after the break that leaves `lines` lines.
    qsizetype cut = -1;
    for (qsizetype n = breaks - lines + 1; n > 0; --n)
        cut = text.indexOf(u'\n', cut + 1);
    text.replace(0, cut + 1, QChar(u'\n'));
    breaks = lines;
}

} // namespace Terminal
