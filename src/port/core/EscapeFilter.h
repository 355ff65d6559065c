#pragma once

#include "port/core/TerminalText.h"

// Qt
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
// std
#include <utility>

// Takes the ANSI/VT100 escape sequences out of received bytes. SGR sequences (ESC [ ... m) set
// the colours and bold of the text after them; every other control sequence (cursor
// movement, erase, modes), the strings of OSC, DCS, SOS, PM and APC (window titles) and the
// two-byte escapes are dropped. A sequence may be split over blocks. A sequence broken by a
// control character ends there and the character is kept; a string that reaches MaxString
// bytes without its end is dropped and what follows is text again, so that a lost terminator
// cannot swallow the text after it.
class EscapeFilter
{
public:
    static constexpr int MaxString = 4096;
    static constexpr int MaxParameters = 64; // characters of a control sequence kept for SGR

    struct Output
    {
        QByteArray plain; // the bytes without their sequences
        // Where the style changes: positions in plain.
        QList<std::pair<qsizetype, TerminalStyle>> styles;
    };

    // Adds the bytes without their sequences to the end of out: filtering a block in parts
    // gives what filtering it whole gives.
    void filter(QByteArrayView bytes, Output& out);
    // The style the next bytes are drawn in.
    [[nodiscard]] const TerminalStyle& style() const { return m_style; }
    // Forgets a sequence begun and the style (the terminal was cleared).
    void reset();

private:
    enum class State
    {
        Text,
        Escape,       // after ESC
        Intermediate, // ESC and intermediate bytes
        Sequence,     // ESC [ and its parameters
        String,       // OSC, DCS, SOS, PM or APC: up to BEL or ESC '\'
        StringEscape  // ESC inside a string
    };
    // Takes one byte of a sequence; false when the byte ends the sequence unfinished and is
    // itself text.
    bool take(char byte);
    void applySgr();

    State m_state = State::Text;
    QByteArray m_parameters;
    bool m_parametersCut = false;
    int m_stringLength = 0;
    TerminalStyle m_style;
};
