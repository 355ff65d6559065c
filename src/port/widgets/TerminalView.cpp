#include "port/widgets/TerminalView.h"

#include "base/widgets/FixedPitchFont.h"
#include "port/core/Terminal.h"

// Qt
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
// std
#include <array>

namespace {

QByteArray keyBytes(const QKeyEvent& event)
{
    return Terminal::KeyBytes(event.key(), event.modifiers(), event.text());
}

// The sixteen colours of SGR on the black view: the standard eight, then their bright forms.
const std::array<QColor, 16> kColours{
    QColor(0x00, 0x00, 0x00), QColor(0xCD, 0x31, 0x31), QColor(0x0D, 0xBC, 0x79),
    QColor(0xE5, 0xE5, 0x10), QColor(0x24, 0x72, 0xC8), QColor(0xBC, 0x3F, 0xBC),
    QColor(0x11, 0xA8, 0xCD), QColor(0xE5, 0xE5, 0xE5), QColor(0x66, 0x66, 0x66),
    QColor(0xF1, 0x4C, 0x4C), QColor(0x23, 0xD1, 0x8B), QColor(0xF5, 0xF5, 0x43),
    QColor(0x3B, 0x8E, 0xEA), QColor(0xD6, 0x70, 0xD6), QColor(0x29, 0xB8, 0xDB),
    QColor(0xFF, 0xFF, 0xFF)};
// The local echo of typed characters.
const QColor kEcho(0xFF, 0xB0, 0x40);

QTextCharFormat formatOf(const TerminalStyle& style)
{
    QTextCharFormat format;
    format.setForeground(TerminalView::ForegroundOf(style));
    if (const QColor back = TerminalView::BackgroundOf(style); back.alpha() != 0)
        format.setBackground(back);
    format.setFontWeight(style.bold ? QFont::Bold : QFont::Normal);
    return format;
}

} // namespace

QColor TerminalView::ForegroundOf(const TerminalStyle& style)
{
    if (style.echo)
        return kEcho;
    if (style.foreground == TerminalStyle::DefaultColour)
        return Qt::white;
    return kColours.at(size_t(style.foreground));
}

QColor TerminalView::BackgroundOf(const TerminalStyle& style)
{
    if (style.echo || style.background == TerminalStyle::DefaultColour)
        return Qt::transparent;
    return kColours.at(size_t(style.background));
}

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

void TerminalView::appendReceived(const TerminalText& text)
{
    m_pending.append(text);
    m_pendingBreaks += text.text.count(u'\n');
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
    const TerminalText text = std::exchange(m_pending, TerminalText());
    // Each run in its style; text before the first run in the default one.
    qsizetype from = 0;
    TerminalStyle style;
    for (const TerminalText::Run& run : text.runs) {
        if (run.from > from)
            end.insertText(text.text.mid(from, run.from - from), formatOf(style));
        from = run.from;
        style = run.style;
    }
    end.insertText(from == 0 ? text.text : text.text.mid(from), formatOf(style));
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
    if (Terminal::IsEnter(event->key()))
        Q_EMIT enterTyped();
    else
        Q_EMIT keyTyped(bytes);
}

bool TerminalView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize)
        Q_EMIT columnsChanged(columns());
    return QPlainTextEdit::viewportEvent(event);
}
