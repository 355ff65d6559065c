#include "port/widgets/TerminalView.h"

#include "app/widgets/FixedPitchFont.h"
#include "port/core/Terminal.h"

// Qt
#include <QKeyEvent>
#include <QScrollBar>

TerminalView::TerminalView(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("COMTerminal"));
    setReadOnly(true);
    setFocusPolicy(Qt::StrongFocus);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::black);
    colours.setColor(QPalette::Text, Qt::white);
    setPalette(colours);
    setFont(FixedPitchFont());
}

void TerminalView::appendReceived(const QString& text)
{
    QTextCursor end = textCursor();
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    setTextCursor(end);
    ensureCursorVisible();
}

void TerminalView::keyPressEvent(QKeyEvent* event)
{
    const QByteArray bytes = Terminal::KeyBytes(event->key(), event->modifiers(), event->text());
    if (bytes.isEmpty()) {
        QPlainTextEdit::keyPressEvent(event); // scrolling and selection
        return;
    }
    event->accept();
    Q_EMIT keyTyped(bytes);
}
