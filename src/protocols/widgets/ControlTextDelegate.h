#pragma once

// Qt
#include <QStyledItemDelegate>

// Text whose control characters (shown as Unicode control pictures, which the usual fonts lack)
// and undefined Windows-1250 bytes are drawn as small grey hex values, as rich text.
[[nodiscard]] QString ControlTextHtml(const QString& text);

// Paints an item's text with ControlTextHtml.
class ControlTextDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
