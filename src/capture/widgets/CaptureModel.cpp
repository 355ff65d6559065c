/*
 * Presents the capture window's rows as a Qt table model and tells the attached views what to
 * repaint. A rowsChanged signal from the window grows or shrinks the known row count at its end,
 * then reports the content of the rows as changed. Highlight changes take a shorter path that
 * names only the two colour roles. Texts and colours are read from the window on request; of its
 * data only the row count is held here.
 */
#include "capture/widgets/CaptureModel.h"

#include "base/core/Conversions.h"
#include "capture/core/CaptureWindow.h"

// Qt
#include <QBrush>
// std
#include <algorithm>

CaptureModel::CaptureModel(CaptureWindow& window, Form form, QObject* parent)
    : QAbstractTableModel(parent), m_window(window), m_form(form), m_rows(window.viewRowCount())
{
    connect(&window, &CaptureWindow::rowsChanged, this, &CaptureModel::windowRowsChanged);
}

void CaptureModel::windowRowsChanged()
{
    // Going from 5 to 8 rows inserts 5 to 7, and going back removes them. m_rows changes between
    // the begin and end calls, as Qt requires, because rowCount() answers from it.
    const int rows = m_window.viewRowCount();
    if (rows > m_rows) {
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    } else if (rows < m_rows) {
        beginRemoveRows({}, rows, m_rows - 1);
        m_rows = rows;
        endRemoveRows();
    }
    viewRowsChanged(0, rows - 1);
}

void CaptureModel::viewRowsChanged(int first, int last, const QList<int>& roles)
{
    // Clips to the rows the views know of; an empty range, such as 0 to -1 when there are no rows,
    // emits nothing.
    first = std::max(first, 0);
    last = std::min(last, m_rows - 1);
    if (first <= last)
        Q_EMIT dataChanged(index(first, 0), index(last, kViewColumns - 1), roles);
}

void CaptureModel::recolour(qint64 first, qint64 last)
{
    const qint64 top = m_window.TopRow();
    const auto toView = [top](qint64 row) {
        // Clamped while still 64 bits wide, so a distant row cannot wrap in the int. With TopRow
        // at 100, rows 20 to 90 both become -1 and viewRowsChanged drops the range.
        return int(std::clamp<qint64>(row - top, -1, CaptureWindow::WindowSize + 1));
    };
    viewRowsChanged(toView(first), toView(last), {Qt::ForegroundRole, Qt::BackgroundRole});
}

void CaptureModel::recolourAll()
{
    viewRowsChanged(0, m_rows - 1, {Qt::ForegroundRole, Qt::BackgroundRole});
}

int CaptureModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int CaptureModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kViewColumns;
}

const QString& CaptureModel::cellText(int row, int column) const
{
    const ViewRow& r = m_window.row(row);
    return m_form == Form::Hex || column < 2 ? r.hex[size_t(column)] : r.asc[size_t(column)];
}

QString CaptureModel::ShownText(const QString& cellText, Form form)
{
    if (form == Form::Hex)
        return cellText;
    QString text = cellText;
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = Conv::VisibleChar(char(c.unicode()));
    }
    return text;
}

PaintState CaptureModel::paintStateNow() const
{
    PaintState state = paintState ? paintState() : PaintState{};
    // The model's own mode replaces whatever the callback filled in.
    state.matrixMode = m_matrix;
    return state;
}

CaptureModel::Look CaptureModel::look(const PaintState& state, int row, int column) const
{
    // The view's own colours go in (matrix mode: lime on black) and stay its palette's.
    const CellColours defaults = m_matrix ? CellColours{0x00FF00, 0x000000} : CellColours{};
    CellColours colours = defaults;
    CellColourDecision(m_window, state, row, column, colours);
    Look look;
    if (colours.font != defaults.font)
        look.font = QColor(ColourToRgb(colours.font));
    if (colours.brush != defaults.brush)
        look.brush = QColor(ColourToRgb(colours.brush));
    return look;
}

QVariant CaptureModel::data(const QModelIndex& index, int role) const
{
    // Checked against the window's present count rather than m_rows, since the texts come straight
    // from the window.
    if (!index.isValid() || index.row() >= m_window.viewRowCount())
        return {};
    const int row = index.row();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // The first two columns take the hex text in both forms, so their characters are not
        // replaced.
        return ShownText(cellText(row, column), column < 2 ? Form::Hex : m_form);
    case Qt::ForegroundRole:
    case Qt::BackgroundRole: {
        const Look cell = look(paintStateNow(), row, column);
        const QColor& c = role == Qt::ForegroundRole ? cell.font : cell.brush;
        return c.isValid() ? QVariant(QBrush(c)) : QVariant();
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
    m_matrix = on;
    recolourAll();
}
