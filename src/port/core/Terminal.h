#pragma once

// Qt
#include <QByteArray>
#include <QObject>
#include <QString>

class CapturePipeline;
class SerialDevice;

namespace Terminal {

// The byte a key typed in the terminal sends, in the single-byte code page: its character,
// Enter 0x0D, Backspace 0x08, Escape 0x1B, Tab and Shift+Tab 0x09, Ctrl with a letter or one of
// @[\]^_ its control code. Keys without a character (arrows, function keys) send nothing.
[[nodiscard]] QByteArray KeyBytes(int key, Qt::KeyboardModifiers modifiers, const QString& text);

// Text that will end the terminal's text, holding `breaks` line breaks: keeps its last `lines`
// lines, after a line break, once it holds more (the lines before are out of the scroll-back).
void KeepLastLines(QString& text, qsizetype& breaks, int lines);

} // namespace Terminal

// The logic of the terminal: typed keys go to the port, received blocks become running text.
// The text is kept as display lines of at most columns() characters, a longer line continuing
// on the next display line, and only the last ScrollBackLines display lines are kept.
class TerminalSession : public QObject
{
    Q_OBJECT
public:
    static constexpr int ScrollBackLines = 2000;
    static constexpr int DefaultColumns = 80;
    static constexpr int TabWidth = 8;

    TerminalSession(SerialDevice& device, CapturePipeline& pipeline, QObject* parent = nullptr);

    // A key typed in the terminal: written at once, one write, when the port is open and
    // capture is not paused; nothing else happens.
    void ComTerminalKeyPress(const QByteArray& bytes);
    // Text of received bytes, to be added at the end of the terminal's text: CR, LF and CR LF
    // (also split over two blocks) each break the line once; a line breaks before it would
    // grow past columns(); other control characters show as their symbols, Tab stays a tab.
    // Of a block longer than the scroll-back only its last ScrollBackLines display lines are
    // given, after a line break: everything before them is out of the scroll-back.
    // Costs O(bytes) whatever the line lengths.
    [[nodiscard]] QString textOf(const QByteArray& bytes);
    // The terminal's text was emptied: a line break split over blocks no longer joins.
    void cleared();

    // The width of a display line in characters (the view's width).
    void setColumns(int columns);
    [[nodiscard]] int columns() const { return m_columns; }

Q_SIGNALS:
    // Text of a received block.
    void textReceived(const QString& text);

private:
    // Where the text stands after the bytes so far.
    struct LineState
    {
        int column = 0;
        bool afterCr = false;
    };
    // Goes through received bytes from `from`: lineStart(at, state) where a display line
    // starts (at the byte `at`), chars(a, b) for the bytes a to b that show as characters.
    template <typename LineStart, typename Chars>
    void walk(const QByteArray& bytes, qsizetype from, LineState& state, LineStart&& lineStart,
              Chars&& chars) const;

    SerialDevice& m_device;
    CapturePipeline& m_pipeline;
    LineState m_state;
    int m_columns = DefaultColumns;
};
