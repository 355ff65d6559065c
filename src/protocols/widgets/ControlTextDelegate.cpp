/*
 * Draws text in which characters without a usual glyph appear as small grey two-digit hex values.
 * ControlTextHtml() makes rich text of it; the delegate has the style draw the item without its
 * text and then paints the rich text on top. Items with no such characters take the ordinary path
 * of the base class.
 */
#include "protocols/widgets/ControlTextDelegate.h"

#include "protocols/core/ChangeEditor.h"

// Qt
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QTextDocument>
// std
#include <algorithm>

namespace {

// The byte a character stands for when it has no glyph of its own; -1 for any other.
int hiddenByte(QChar c)
{
    const char16_t u = c.unicode();
    // U+2400 to U+241F picture the control codes 00 to 1F, and U+2421 pictures 7F. U+2420, the
    // picture for a space, is left out.
    if ((u >= 0x2400 && u < 0x2420) || u == 0x2421)
        return uchar(Proto::AsciiEditBytes(QString(c)).at(0));
    if (u >= 0x80 && u < 0xA0) // the bytes Windows-1250 leaves undefined
        return u;
    return -1;
}

bool hasHiddenBytes(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return hiddenByte(c) >= 0; });
}

} // namespace

QString ControlTextHtml(const QString& text)
{
    // pre-wrap keeps runs of spaces, which HTML would otherwise fold into one.
    QString html = QStringLiteral("<span style=\"white-space: pre-wrap;\">");
    for (const QChar c : text) {
        const int byte = hiddenByte(c);
        if (byte < 0)
            html += QString(c).toHtmlEscaped();
        else
            html += QStringLiteral("<span style=\"color: gray; font-size: small;\">%1</span>")
                        .arg(byte, 2, 16, QLatin1Char('0'))
                        .toUpper();
    }
    return html + QStringLiteral("</span>");
}

void ControlTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (!hasHiddenBytes(opt.text)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QString text = opt.text;
    // The style still draws the background, selection and focus, but with no text that would show
    // under the rich text.
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(opt.font);
    document.setHtml(ControlTextHtml(text));
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, opt.palette.color(opt.state & QStyle::State_Selected
                                                                   ? QPalette::HighlightedText
                                                                   : QPalette::Text));
    // The view uses the same painter for the next cells, so the clipping and the shift must be
    // undone.
    painter->save();
    painter->setClipRect(area);
    painter->translate(area.left() + 3,
                       area.top() + (area.height() - document.size().height()) / 2);
    document.documentLayout()->draw(painter, context);
    painter->restore();
}
