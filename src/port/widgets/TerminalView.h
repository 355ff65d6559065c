#pragma once

#include "port/core/TerminalText.h"

// Qt
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QTimer>

// The terminal: received text on black, read-only, in the colours of its styles; typed keys are
// handed out as bytes. Every key with a code goes out, Tab and shortcuts of the window
// included, except the one that leaves the terminal. The text is bounded by the scroll-back.
// Received text reaches the document at most every RefreshMs while shown, and not at all while
// hidden: until then only the text that is to be shown is kept.
class TerminalView : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr int RefreshMs = 100;

    explicit TerminalView(QWidget* parent = nullptr);

    // Adds text at the end, continuing the last line, and shows the end.
    void appendReceived(const TerminalText& text);
    // The colour a style's text is drawn in, and its background (transparent: the view's).
    [[nodiscard]] static QColor ForegroundOf(const TerminalStyle& style);
    [[nodiscard]] static QColor BackgroundOf(const TerminalStyle& style);
    // Empties the text, also what is still to be shown.
    void clearText();
    // The shortcut that still acts while the terminal has the focus.
    void setLeaveShortcut(const QKeySequence& shortcut) { m_leave = shortcut; }
    // Characters that fit one line of the view.
    [[nodiscard]] int columns() const;

Q_SIGNALS:
    // A key with a character was typed (one byte of the single-byte code page); Enter is
    // enterTyped.
    void keyTyped(const QByteArray& bytes);
    void enterTyped();
    void columnsChanged(int columns);

protected:
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // Puts the text still to be shown into the document.
    void refresh();

    QKeySequence m_leave;
    QTimer m_refresh;
    // Received, not yet in the document; its line breaks.
    TerminalText m_pending;
    qsizetype m_pendingBreaks = 0;
};
