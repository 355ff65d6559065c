#pragma once

// Qt
#include <QStyledItemDelegate>

// The label of a control picture or of a byte the code page leaves undefined (decoded as a C1
// control), such as CR or 81; empty for any other text.
[[nodiscard]] QString ControlLabel(const QString& text);

// Paints the character view's control characters (shown by the model as Unicode control
// pictures, which the usual fonts lack) as abbreviations such as CR, LF and NUL, as high as the
// cell allows and narrowed to its width, and the five bytes Windows-1250 leaves undefined as
// their hex value.
class CaptureDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    // The cursor cell is shown by the model's colours, not by the selection look.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
