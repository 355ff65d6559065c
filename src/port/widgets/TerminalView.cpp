#include "port/widgets/TerminalView.h"

#include "base/widgets/FixedPitchFont.h"
#include "port/core/Terminal.h"

// Qt
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>

namespace {

QByteArray keyBytes(const QKeyEvent& event)
{
    return Terminal::KeyBytes(event.key(), event.modifiers(), event.text());
}

} // namespace

TerminalView::TerminalView(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("COMTerminal"));
    setReadOnly(true);
    setFocusPolicy(Qt::StrongFocus);
    setUndoRedoEnabled(false);
    // Display lines come wrapped to the view's width; a line received at a greater width
    // wraps again here.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A scroll bar that came and went would change the width of the lines.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::black);
    colours.setColor(QPalette::Text, Qt::white);
    setPalette(colours);
    setFont(FixedPitchFont());
    setTabStopDistance(TerminalSession::TabWidth * fontMetrics().horizontalAdvance(u' '));
    // The first text after a quiet time is shown at once, what follows within RefreshMs with
    // the next refresh.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(RefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, [this] {
        if (!m_pending.isEmpty() && !isHidden())
            refresh();
    });
}

int TerminalView::columns() const
{
    // Advances are fractional: rounded ones would let a full line wrap again.
    const qreal room = viewport()->width() - 2 * document()->documentMargin() - cursorWidth();
    return std::max(1, int(room / QFontMetricsF(font()).horizontalAdvance(u'M')));
}

void TerminalView::appendReceived(const QString& text)
{
    m_pending += text;
    m_pendingBreaks += text.count(u'\n');
    // Trimmed now and then, so that each character is looked at a bounded number of times.
    if (m_pendingBreaks > TerminalSession::ScrollBackLines * 5 / 4)
        Terminal::KeepLastLines(m_pending, m_pendingBreaks, TerminalSession::ScrollBackLines);
    if (!isHidden() && !m_refresh.isActive())
        refresh();
}

void TerminalView::clearText()
{
    m_pending.clear();
    m_pendingBreaks = 0;
    clear();
}

void TerminalView::refresh()
{
    m_refresh.start();
    // Text that fills the scroll-back by itself replaces all there is.
    Terminal::KeepLastLines(m_pending, m_pendingBreaks, TerminalSession::ScrollBackLines);
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.beginEditBlock();
    end.insertText(std::exchange(m_pending, QString()));
    end.endEditBlock();
    m_pendingBreaks = 0;
    // The document's own block limit lays out every block it removes; cut by position instead.
    const int surplus = document()->blockCount() - TerminalSession::ScrollBackLines;
    if (surplus > 0) {
        QTextCursor top(document());
        top.setPosition(document()->findBlockByNumber(surplus).position(), QTextCursor::KeepAnchor);
        top.removeSelectedText();
    }
    setTextCursor(end);
    ensureCursorVisible();
}

bool TerminalView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // A key with a code is the terminal's, not a shortcut's; Alt keeps the menus.
        auto* key = static_cast<QKeyEvent*>(event);
        if (!(key->modifiers() & Qt::AltModifier) && !keyBytes(*key).isEmpty() &&
            QKeySequence(key->keyCombination()) != m_leave) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::ShowToParent:
        if (!m_pending.isEmpty())
            refresh();
        break;
    default:
        break;
    }
    return QPlainTextEdit::event(event);
}

bool TerminalView::focusNextPrevChild(bool)
{
    return false; // Tab and Shift+Tab are keys to send
}

void TerminalView::keyPressEvent(QKeyEvent* event)
{
    const QByteArray bytes = keyBytes(*event);
    if (bytes.isEmpty()) {
        QPlainTextEdit::keyPressEvent(event); // scrolling and selection
        return;
    }
    event->accept();
    Q_EMIT keyTyped(bytes);
}

bool TerminalView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize)
        Q_EMIT columnsChanged(columns());
    return QPlainTextEdit::viewportEvent(event);
}
