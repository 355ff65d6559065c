#pragma once

// Qt
#include <QByteArray>
#include <QObject>
#include <QString>

class CapturePipeline;
class SerialDevice;

namespace Terminal {

// The byte a key typed in the terminal sends, in the single-byte code page: its character,
// Enter 0x0D, Backspace 0x08, Escape 0x1B, Tab 0x09, Ctrl with a letter or one of @[\]^_ its
// control code. Keys without a character (arrows, function keys) send nothing.
[[nodiscard]] QByteArray KeyBytes(int key, Qt::KeyboardModifiers modifiers, const QString& text);

} // namespace Terminal

// The logic of the terminal: typed keys go to the port, received blocks become running text.
class TerminalSession : public QObject
{
    Q_OBJECT
public:
    TerminalSession(SerialDevice& device, CapturePipeline& pipeline, QObject* parent = nullptr);

    // A key typed in the terminal: written at once, one write, when the port is open and
    // capture is not paused; nothing else happens.
    void ComTerminalKeyPress(const QByteArray& bytes);
    // Text of received bytes, to be added at the end of the terminal's text: CR, LF and CR LF
    // (also split over two blocks) each break the line once; other control characters show as
    // their symbols, Tab stays a tab.
    [[nodiscard]] QString textOf(const QByteArray& bytes);
    // The terminal's text was emptied: a line break split over blocks no longer joins.
    void cleared() { m_afterCr = false; }

Q_SIGNALS:
    // Text of a received block.
    void textReceived(const QString& text);

private:
    SerialDevice& m_device;
    CapturePipeline& m_pipeline;
    bool m_afterCr = false;
};
