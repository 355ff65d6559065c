#include "capture/widgets/CaptureModel.h"

#include "base/core/Conversions.h"
#include "capture/core/CaptureWindow.h"

// Qt
#include <QBrush>

CaptureModel::CaptureModel(CaptureWindow& window, Form form, QObject* parent)
    : QAbstractTableModel(parent), m_window(window), m_form(form)
{
    connect(&window, &CaptureWindow::rowsChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int CaptureModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_window.viewRowCount();
}

int CaptureModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kViewColumns;
}

QVariant CaptureModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_window.viewRowCount())
        return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole: {
        const ViewRow& r = m_window.row(row);
        if (m_form == Form::Hex || column < 2)
            return r.hex[size_t(column)];
        QString text = r.asc[size_t(column)];
        for (QChar& c : text) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                c = Conv::VisibleChar(char(c.unicode()));
        }
        return text;
    }
    case Qt::ForegroundRole:
    case Qt::BackgroundRole: {
        // The view's own colours go in (matrix mode: lime on black) and stay its palette's.
        const CellColours defaults = m_matrix ? CellColours{0x00FF00, 0x000000} : CellColours{};
        CellColours colours = defaults;
        PaintState state = paintState ? paintState() : PaintState{};
        state.matrixMode = m_matrix;
        CellColourDecision(m_window, state, row, column, colours);
        const bool font = role == Qt::ForegroundRole;
        const ColourValue c = font ? colours.font : colours.brush;
        if (c == (font ? defaults.font : defaults.brush))
            return {};
        return QBrush(QColor(ColourToRgb(c)));
    }
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignTop);
    default:
        return {};
    }
}

Qt::ItemFlags CaptureModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() < 2)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void CaptureModel::setMatrixMode(bool on)
{
    beginResetModel();
    m_matrix = on;
    endResetModel();
}
