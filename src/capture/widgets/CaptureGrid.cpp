#include "capture/widgets/CaptureGrid.h"

#include "base/widgets/FixedPitchFont.h"
#include "capture/core/CaptureRow.h"
#include "capture/core/CaptureWindow.h"
#include "capture/widgets/CaptureModel.h"
#include "capture/widgets/CellPainter.h"
#include "capture/widgets/PaintThrottle.h"

// Qt
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
// std
#include <algorithm>

namespace {

// Sizes at a zoom of 100 %: row height, font, the narrowest time stamp and byte count columns,
// the byte columns.
constexpr int kRowHeight = 16;
constexpr int kPointSize = 8;
constexpr int kStampWidth = 80;
constexpr int kCountWidth = 22;
constexpr int kByteWidth = 17;

} // namespace

CaptureGrid::CaptureGrid(CaptureWindow& window, CaptureModel* model, QWidget* parent)
    : QTableView(parent), m_window(window)
{
    setModel(model);
    const CaptureModel::Form form = model->form();
    m_cells = std::make_unique<CellPainter>(
        [form](const QString& text) { return CaptureModel::ShownText(text, form); });
    m_throttle = new PaintThrottle(*viewport());
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setMinimumSectionSize(10);
    sizeCells();
    setShowGrid(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setContextMenuPolicy(Qt::NoContextMenu);
    // The window decides which rows are on screen: no scrolling to the current cell by Qt,
    // whole rows at the top, sideways by pixels.
    setAutoScroll(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    connect(&window, &CaptureWindow::cursorChanged, this, [this] { followCursor(); });
    connect(&window, &CaptureWindow::scrollChanged, this, [this] { showWindowRows(); });
    // After the model, which was connected first and has told the view of the new rows.
    connect(&window, &CaptureWindow::rowsChanged, this, [this] {
        fitCountColumn();
        followCursor();
    });
}

CaptureGrid::~CaptureGrid() = default;

int CaptureGrid::paintCount() const
{
    return m_throttle->paintCount();
}

qint64 CaptureGrid::rowsDrawn() const
{
    return m_cells->rowsDrawn();
}

CaptureModel& CaptureGrid::captureModel() const
{
    return *static_cast<CaptureModel*>(model());
}

int CaptureGrid::rowsInView() const
{
    return std::max(1, contentsRect().height() / m_rowHeight);
}

void CaptureGrid::setZoom(int percent)
{
    if (percent == m_zoom)
        return;
    m_zoom = percent;
    sizeCells();
}

int CaptureGrid::scaled(int size) const
{
    return (size * m_zoom + 50) / 100;
}

void CaptureGrid::sizeCells()
{
    QFont font = FixedPitchFont(kPointSize);
    font.setPointSizeF(kPointSize * m_zoom / 100.0);
    setFont(font);
    m_rowHeight = scaled(kRowHeight);
    // The minimum first: the default is clamped to it, and the font's minimum may be larger.
    verticalHeader()->setMinimumSectionSize(m_rowHeight);
    verticalHeader()->setDefaultSectionSize(m_rowHeight);
    // The time stamp column is widened where this font needs more than its width.
    const int stampWidth = fontMetrics().horizontalAdvance(QStringLiteral("R-00:00:00.000")) + 6;
    setColumnWidth(0, std::max(scaled(kStampWidth), stampWidth));
    setColumnWidth(1, scaled(kCountWidth));
    m_countDigits = -1;
    for (int c = 2; c < kViewColumns; ++c)
        setColumnWidth(c, scaled(kByteWidth));
    fitCountColumn();
}

void CaptureGrid::updateGeometries()
{
    QTableView::updateGeometries();
    showWindowRows();
}

void CaptureGrid::scrollContentsBy(int dx, int dy)
{
    // Every paint draws all rows on screen: the cells are placed anew (whole rows from the top,
    // sideways by pixels) and painted whole, without moving the pixels already there first as
    // Qt does when it scrolls.
    if (dx != 0) {
        const QScrollBar* bar = horizontalScrollBar();
        horizontalHeader()->setOffset(isRightToLeft() ? bar->maximum() - bar->value()
                                                      : bar->value());
    }
    if (dy != 0)
        verticalHeader()->setOffsetToSectionPosition(verticalScrollBar()->value());
    viewport()->update();
}

void CaptureGrid::showWindowRows()
{
    // A layout still due after the rows changed would clamp the offset to the old rows.
    const int first = m_window.firstShownRow();
    if (verticalScrollBar()->maximum() < first)
        executeDelayedItemsLayout();
    verticalScrollBar()->setValue(first);
    // At the end Qt would put the last row at the bottom and cut the top one; whole rows from
    // the top instead, the rest of the height left empty.
    if (verticalHeader()->offset() != verticalHeader()->sectionPosition(first)) {
        verticalHeader()->setOffsetToSectionPosition(first);
        viewport()->update();
    }
    int right = 0;
    for (int c = 0; c <= m_window.cursorColumn(); ++c)
        right += columnWidth(c);
    horizontalScrollBar()->setValue(std::max(0, right - viewport()->width()));
}

void CaptureGrid::fitCountColumn()
{
    // Counts are digits: the longest is the widest.
    const QString none;
    const QString* longest = &none;
    for (int r = 0; r < m_window.viewRowCount(); ++r) {
        if (m_window.row(r).hex[1].size() > longest->size())
            longest = &m_window.row(r).hex[1];
    }
    // Digits are all as wide: only a count of more or fewer digits is measured again. The
    // same margin as the time stamp column.
    if (longest->size() != m_countDigits) {
        m_countDigits = longest->size();
        m_countWidth = std::max(scaled(kCountWidth), fontMetrics().horizontalAdvance(*longest) + 6);
    }
    if (columnWidth(1) != m_countWidth)
        setColumnWidth(1, m_countWidth);
}

void CaptureGrid::setMatrixMode(bool on)
{
    QPalette p = palette();
    if (on) {
        p.setColor(QPalette::Base, Qt::black);
        p.setColor(QPalette::Text, QColor(0, 255, 0));
    }
    setPalette(p);
    captureModel().setMatrixMode(on);
}

void CaptureGrid::followCursor()
{
    const QModelIndex target = model()->index(m_window.cursorRow(), m_window.cursorColumn());
    if (!target.isValid())
        return;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (currentIndex() != target || selected.size() != 1 || selected.first() != target) {
        m_following = true;
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
        m_following = false;
    }
    showWindowRows();
}

void CaptureGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (m_following || !current.isValid())
        return;
    // The cursor rule may move the cursor again; followCursor() puts the view there.
    m_window.setCursor(current.row(), current.column());
}

void CaptureGrid::keyPressEvent(QKeyEvent* event)
{
    if (keyHandler && keyHandler(event)) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void CaptureGrid::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        Q_EMIT zoomWheel(delta > 0 ? 1 : -1);
        event->accept();
        return;
    }
    const int step = delta < 0 ? 1 : -1;
    if (wheelHandler)
        wheelHandler(step);
    m_window.setCursor(m_window.cursorRow() + step, m_window.cursorColumn());
    event->accept();
}

void CaptureGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton) {
        // The view selects the clicked cell after the cursor rule has moved the cursor away.
        QTableView::mousePressEvent(event);
        followCursor();
        return;
    }
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid() && at.column() >= 2)
        m_window.setCursor(at.row(), at.column());
    if (m_popup)
        m_popup->popup(event->globalPosition().toPoint());
    event->accept();
}

void CaptureGrid::mouseMoveEvent(QMouseEvent* event)
{
    QTableView::mouseMoveEvent(event);
    followCursor();
}

void CaptureGrid::mouseReleaseEvent(QMouseEvent* event)
{
    QTableView::mouseReleaseEvent(event);
    followCursor();
}

void CaptureGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    if (m_throttle->paintsNow(painter, event->rect()))
        paintCells(painter, event->rect());
}

void CaptureGrid::paintCells(QPainter& painter, const QRect& area)
{
    const QPalette::ColorGroup group = !isEnabled() ? QPalette::Disabled
                                       : hasFocus() ? QPalette::Active
                                                    : QPalette::Inactive;
    CellPainter::Frame frame;
    frame.font = font();
    // The style's margin beside a cell's text, as item views keep it.
    frame.margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    for (int c = 0; c < kViewColumns; ++c)
        frame.widths.push_back(columnWidth(c));
    frame.height = m_rowHeight;
    frame.text = palette().color(group, QPalette::Text);
    frame.base = palette().color(group, QPalette::Base);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    frame.grid =
        QColor::fromRgba(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    frame.pixelRatio = devicePixelRatioF();
    m_cells->beginPaint(frame);

    // The rows on screen from their images; the rest of the view empty.
    const int rows = model()->rowCount();
    const int firstRow = rows > 0 ? rowAt(area.top()) : -1;
    const int lastRow = rowAt(area.bottom()) < 0 ? rows - 1 : rowAt(area.bottom());
    const int left = columnViewportPosition(0);
    const CaptureModel& cells = captureModel();
    QRegion empty(area);
    if (firstRow >= 0)
        empty -= m_cells->paint(painter, QPoint(left, rowViewportPosition(firstRow)), cells,
                                cells.paintStateNow(), firstRow, lastRow);
    for (const QRect& rest : empty)
        painter.fillRect(rest, frame.base);
    m_cells->endPaint(firstRow >= 0 ? lastRow - firstRow + 1 : 0);
}
