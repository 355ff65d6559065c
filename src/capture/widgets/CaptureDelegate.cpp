/*
 * Paints a capture cell in one of two ways, chosen by ControlLabel. Text without a label goes to
 * the stock delegate; a labelled cell is drawn by the style without text, and the label is painted
 * over it. Both ways pass through initStyleOption, so neither shows the selection or focus look.
 */
#include "capture/widgets/CaptureDelegate.h"

// Qt
#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
// std
#include <algorithm>

namespace {

// Indexed by control code from 0 to 31, so the order must stay.
constexpr const char* kNames[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                  "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                  "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

} // namespace

QString ControlLabel(const QString& text)
{
    if (text.size() != 1)
        return {};
    const char16_t c = text.at(0).unicode();
    // U+240D is 13 places after U+2400 and gives "CR".
    if (c >= 0x2400 && c < 0x2420)
        return QString::fromLatin1(kNames[c - 0x2400]);
    if (c == 0x2421)
        return QStringLiteral("DEL");
    if (c >= 0x80 && c < 0xA0)
        return QString::number(c, 16).toUpper();
    return {};
}

void CaptureDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
}

void CaptureDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    const QString label = ControlLabel(index.data(Qt::DisplayRole).toString());
    if (label.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The style then draws only the cell's background, not the picture character under the label.
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    painter->save();
    // Letters as high as the cell allows; a label wider than the cell is narrowed, not made
    // smaller, so that it stays readable at every zoom.
    QFont font = opt.font;
    // A cell 16 pixels high gives letters of 10 pixels.
    font.setPixelSize(std::max(6, opt.rect.height() * 5 / 8));
    painter->setFont(font);
    const QRectF room = QRectF(opt.rect).adjusted(1, 0, -1, 0);
    const qreal width = QFontMetricsF(font).horizontalAdvance(label);
    // The origin moves to the cell's centre so that narrowing keeps the label centred: 20 pixels
    // of text in 15 of room are scaled by 0.75.
    painter->translate(room.center());
    painter->scale(std::min<qreal>(1.0, room.width() / width), 1.0);
    QColor colour = opt.palette.color(QPalette::Text);
    colour.setAlphaF(0.75);
    painter->setPen(colour);
    painter->drawText(QRectF(-width / 2, -room.height() / 2, width, room.height()), Qt::AlignCenter,
                      label);
    painter->restore();
}
