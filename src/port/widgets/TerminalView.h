#pragma once

// Qt
#include <QPlainTextEdit>

// The terminal: received text on black, read-only; typed keys are handed out as bytes.
class TerminalView : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TerminalView(QWidget* parent = nullptr);

    // Adds text at the end, continuing the last line, and shows the end.
    void appendReceived(const QString& text);

Q_SIGNALS:
    // A key with a character was typed (one byte of the single-byte code page).
    void keyTyped(const QByteArray& bytes);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
