#pragma once

// Qt
#include <QList>
#include <QString>

// How a part of the terminal's text is drawn: the colours set by SGR sequences (the eight
// standard colours 0-7 and their bright forms 8-15), bold, and the user's own typed characters
// shown by the local echo.
struct TerminalStyle
{
    static constexpr qint8 DefaultColour = -1;
    qint8 foreground = DefaultColour;
    qint8 background = DefaultColour;
    bool bold = false;
    bool echo = false;
    bool operator==(const TerminalStyle&) const = default;
};

// Text for the terminal with the styles of its parts. Each run's style applies from its
// position to the next run; text before the first run has the default style.
struct TerminalText
{
    struct Run
    {
        qsizetype from = 0;
        TerminalStyle style;
        bool operator==(const Run&) const = default;
    };
    QString text;
    QList<Run> runs;

    bool operator==(const TerminalText&) const = default;
    [[nodiscard]] bool isEmpty() const { return text.isEmpty(); }
    [[nodiscard]] TerminalStyle styleAt(qsizetype position) const;
    // The style from position on (the end of the text: what appended text continues in).
    void setStyle(qsizetype position, const TerminalStyle& style);
    // Adds text at the end, in its own styles.
    void append(const TerminalText& more);
    void clear();
};

namespace Terminal {

// Text that will end the terminal's text, holding `breaks` line breaks: keeps its last `lines`
// lines, after a line break, once it holds more (the lines before are out of the scroll-back).
void KeepLastLines(TerminalText& text, qsizetype& breaks, int lines);

} // namespace Terminal
