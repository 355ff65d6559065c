#pragma once

#include "port/core/CommSettings.h"
#include "port/core/EscapeFilter.h"
#include "port/core/TerminalText.h"

// Qt
#include <QByteArray>
#include <QObject>
#include <QString>
// std
#include <functional>
#include <utility>
#include <vector>

class CapturePipeline;
class SerialDevice;

namespace Terminal {

// The byte a key typed in the terminal sends, in the single-byte code page: its character,
// Enter 0x0D, Backspace 0x08, Escape 0x1B, Tab and Shift+Tab 0x09, Ctrl with a letter or one of
// @[\]^_ its control code. Keys without a character (arrows, function keys) send nothing.
[[nodiscard]] QByteArray KeyBytes(int key, Qt::KeyboardModifiers modifiers, const QString& text);
// Whether the key is Enter (the main or the keypad one).
[[nodiscard]] bool IsEnter(int key);

} // namespace Terminal

// The logic of the terminal: typed keys go to the port, received blocks become running text.
// The text is kept as display lines of at most columns() characters, a longer line continuing
// on the next display line, and only the last ScrollBackLines display lines are kept.
// Received escape sequences are taken out; their colours style the text. What Enter sends and
// whether typed keys are echoed come from the communication settings at the moment of typing.
class TerminalSession : public QObject
{
    Q_OBJECT
public:
    static constexpr int ScrollBackLines = 2000;
    static constexpr int DefaultColumns = 80;
    static constexpr int TabWidth = 8;

    TerminalSession(SerialDevice& device, CapturePipeline& pipeline, QObject* parent = nullptr);

    // Where the options in force are read (the communication settings); until set, Enter
    // sends CR and nothing is echoed.
    void setOptions(std::function<TerminalOptions()> options) { m_options = std::move(options); }

    // A key typed in the terminal: written at once, one write, when the port is open and
    // capture is not paused; with local echo on, what was sent is shown in the echo style.
    void ComTerminalKeyPress(const QByteArray& bytes);
    // Enter: the line end of the options.
    void ComTerminalEnter();
    // Text of received bytes, to be added at the end of the terminal's text: escape
    // sequences are taken out (SGR styles the text after it); CR, LF and CR LF (also split
    // over two blocks) each break the line once; a line breaks before it would grow past
    // columns(); other control characters show as their symbols, Tab stays a tab. Of a block
    // longer than the scroll-back only its last ScrollBackLines display lines are given, after
    // a line break: everything before them is out of the scroll-back. Costs O(bytes) whatever
    // the line lengths, and memory in proportion to the last ScrollBackLines display lines (at
    // most columns() + 2 bytes each), not to the block.
    [[nodiscard]] TerminalText textOf(const QByteArray& bytes);
    // Typed bytes as the local echo shows them: laid out as received text, in the echo style,
    // escape sequences and all.
    [[nodiscard]] TerminalText echoOf(const QByteArray& bytes);
    // The terminal's text was emptied: a line break or escape sequence split over blocks no
    // longer joins, and the colours start anew.
    void cleared();

    // The width of a display line in characters (the view's width).
    void setColumns(int columns);
    [[nodiscard]] int columns() const { return m_columns; }

Q_SIGNALS:
    // Text of a received block, or of the local echo.
    void textReceived(const TerminalText& text);

private:
    // Where the text stands after the bytes so far.
    struct LineState
    {
        int column = 0;
        bool afterCr = false;
    };
    // Where the display lines of a block's text start, found a part of the text at a time.
    struct LineStarts
    {
        explicit LineStarts(const LineState& start) : state(start) {}

        LineState state;      // after the text walked
        qsizetype walked = 0; // bytes of the text walked
        qsizetype cut = 0;    // bytes taken off the front of the text
        qsizetype lines = 0;  // display lines started
        // The starts of the last ScrollBackLines display lines (positions in the whole text),
        // a ring once it is full.
        std::vector<std::pair<qsizetype, LineState>> starts;
    };
    // Goes through received bytes from `from`: lineStart(at, state) where a display line
    // starts (at the byte `at`), chars(a, b) for the bytes a to b that show as characters.
    template <typename LineStart, typename Chars>
    void walk(const QByteArray& bytes, qsizetype from, LineState& state, LineStart&& lineStart,
              Chars&& chars) const;
    // Finds the display lines started in the text added since the last call, and takes the
    // bytes before the lines the scroll-back can keep off the text's front.
    void findLines(EscapeFilter::Output& text, LineStarts& lines) const;
    // The text of bytes without escape sequences whose display lines were found (only the last
    // ScrollBackLines of them), in style `first` and, from each position of its styles on, in
    // that style.
    [[nodiscard]] TerminalText layOut(const EscapeFilter::Output& text, const TerminalStyle& first,
                                      const LineStarts& lines);
    // Writes typed bytes; echoes them when that is on.
    void type(const QByteArray& bytes, const TerminalOptions& options);

    SerialDevice& m_device;
    CapturePipeline& m_pipeline;
    std::function<TerminalOptions()> m_options;
    EscapeFilter m_escapes;
    LineState m_state;
    int m_columns = DefaultColumns;
};
