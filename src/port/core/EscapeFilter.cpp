/*
 * Separates terminal escape sequences from the text around them and turns colour and bold
 * sequences into style changes. filter() copies the text and passes the bytes after an ESC to
 * take(), a state machine that calls applySgr() when a sequence ends in 'm'. State, parameters and
 * style are members, so a sequence may be split between two blocks; reset() is needed before
 * unrelated data. Each style change is recorded with the position in the plain output where it
 * begins.
 */
#include "port/core/EscapeFilter.h"

// std
#include <algorithm>
#include <cstring>

namespace {

constexpr char kEsc = '\x1B';

// Bytes from 0x80 up fail this test whether char is signed or not, so they do not count as part of
// a sequence.
bool isIntermediate(char byte)
{
    return byte >= 0x20 && byte <= 0x2F;
}

bool isFinal(char byte, char first)
{
    return byte >= first && byte <= 0x7E;
}

// A colour index of an SGR parameter, or nothing: 30-37/40-47 the standard colours, 90-97 and
// 100-107 the bright ones.
int colourOf(int value, int standard, int bright)
{
    // The bright colours follow the standard ones as 8 to 15: with 30 and 90 as bases, 31 gives 1
    // and 94 gives 12.
    if (value >= standard && value < standard + 8)
        return value - standard;
    if (value >= bright && value < bright + 8)
        return value - bright + 8;
    return -1;
}

} // namespace

void EscapeFilter::reset()
{
    m_state = State::Text;
    m_parameters.clear();
    m_parametersCut = false;
    m_stringLength = 0;
    m_style = {};
}

void EscapeFilter::filter(QByteArrayView bytes, Output& out)
{
    // Most blocks hold no sequence at all.
    if (m_state == State::Text && !std::memchr(bytes.data(), kEsc, size_t(bytes.size()))) {
        out.plain.append(bytes);
        return;
    }
    const char* p = bytes.data();
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        if (m_state == State::Text) {
            const void* esc = std::memchr(p + i, kEsc, size_t(n - i));
            // Text is copied in one piece up to the next ESC, or to the block's end when there is
            // none.
            const qsizetype end = esc ? static_cast<const char*>(esc) - p : n;
            out.plain.append(p + i, end - i);
            i = end;
            if (i < n) {
                m_state = State::Escape;
                ++i;
            }
            continue;
        }
        const TerminalStyle before = m_style;
        if (!take(p[i])) {
            // The byte is not skipped, so the next round sees it as text. An ESC that breaks off a
            // sequence is found there and starts a new one.
            m_state = State::Text;
            continue; // the byte is text
        }
        ++i;
        // Several changes at the same position, as from two sequences in a row, leave one entry
        // with the last style.
        if (m_style != before) {
            if (!out.styles.isEmpty() && out.styles.back().first == out.plain.size())
                out.styles.back().second = m_style;
            else
                out.styles.append({out.plain.size(), m_style});
        }
    }
}

// Returns true when the byte belongs to the sequence and is dropped from the text. On false the
// caller must return to the Text state and handle the byte again.
bool EscapeFilter::take(char byte)
{
    switch (m_state) {
    case State::Text:
        break;
    case State::Escape:
        m_parameters.clear();
        m_parametersCut = false;
        m_stringLength = 0;
        if (byte == '[')
            m_state = State::Sequence;
        else if (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_')
            m_state = State::String;
        else if (byte == kEsc)
            m_state = State::Escape;
        else if (isIntermediate(byte))
            m_state = State::Intermediate;
        else if (isFinal(byte, 0x30))
            m_state = State::Text;
        else
            return false;
        return true;
    case State::Intermediate:
        if (isIntermediate(byte))
            return true;
        if (!isFinal(byte, 0x30))
            return false;
        m_state = State::Text;
        return true;
    case State::Sequence:
        // Parameter and intermediate bytes are collected together; applySgr() sorts out those that
        // do not fit.
        if (byte >= 0x20 && byte <= 0x3F) {
            if (m_parameters.size() < MaxParameters)
                m_parameters.append(byte);
            else
                m_parametersCut = true;
            return true;
        }
        if (!isFinal(byte, 0x40))
            return false;
        // A list that was cut is ignored, because its last number could be incomplete and set a
        // wrong colour.
        if (byte == 'm' && !m_parametersCut)
            applySgr();
        m_state = State::Text;
        return true;
    case State::String:
        // The limit keeps a string whose end is lost from swallowing the text without end.
        if (m_stringLength == MaxString)
            return false; // given up: the byte is text
        ++m_stringLength;
        if (byte == '\a' || byte == '\x18' || byte == '\x1A') {
            m_state = State::Text; // BEL ends an OSC; CAN and SUB cancel any string
            return true;
        }
        if (byte == kEsc)
            m_state = State::StringEscape;
        return true;
    case State::StringEscape:
        if (byte == '\\') {
            m_state = State::Text;
            return true;
        }
        // Not the string's end: a new escape begins with this byte.
        m_state = State::Escape;
        // The nested call runs in the Escape state, which does not call again, so it goes one
        // level deep.
        return take(byte);
    }
    return false;
}

void EscapeFilter::applySgr()
{
    // Parameters with an intermediate or private marker are some other sequence.
    for (const char c : std::as_const(m_parameters)) {
        if (!(c >= '0' && c <= '9') && c != ';' && c != ':')
            return;
    }
    // "1;31" gives 1 and 31. An empty place counts as 0, so "1;" sets bold and then resets it.
    QList<int> values;
    int value = 0;
    for (const char c : std::as_const(m_parameters)) {
        if (c == ';' || c == ':') {
            values.append(value);
            value = 0;
        } else {
            // The cap keeps a long run of digits from overflowing int and lies above the codes
            // tested below.
            value = std::min(value * 10 + (c - '0'), 9999);
        }
    }
    values.append(value); // an empty sequence is a reset
    TerminalStyle s = m_style;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const int v = values[i];
        if (v == 0) {
            s = {};
        } else if (v == 1) {
            s.bold = true;
        } else if (v == 22) {
            s.bold = false;
        } else if (v == 39) {
            s.foreground = TerminalStyle::DefaultColour;
        } else if (v == 49) {
            s.background = TerminalStyle::DefaultColour;
        } else if (const int fg = colourOf(v, 30, 90); fg >= 0) {
            s.foreground = qint8(fg);
        } else if (const int bg = colourOf(v, 40, 100); bg >= 0) {
            s.background = qint8(bg);
        } else if ((v == 38 || v == 48) && i + 1 < values.size()) {
            // 256 colours (5;n): the first 16 are the usual ones; true colour (2;r;g;b) and
            // the rest of the 256 are passed over.
            qint8& colour = v == 38 ? s.foreground : s.background;
            if (values[i + 1] == 5 && i + 2 < values.size()) {
                if (values[i + 2] < 16)
                    colour = qint8(values[i + 2]);
                // Together with the loop's own step this passes the whole group: after 38;5;9 the
                // next value read is the one behind the 9. An index of 16 or more leaves the
                // colour as it was.
                i += 2;
            } else if (values[i + 1] == 2) {
                // Passes the mode and three components, so that they are not taken for codes of
                // their own; a shorter list just ends the loop.
                i += 4;
            } else {
                ++i;
            }
        }
    }
    m_style = s;
}
