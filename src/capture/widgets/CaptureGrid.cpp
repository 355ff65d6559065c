#include "capture/widgets/CaptureGrid.h"

#include "app/widgets/FixedPitchFont.h"
#include "capture/core/CaptureRow.h"
#include "capture/core/CaptureWindow.h"
#include "capture/widgets/CaptureDelegate.h"
#include "capture/widgets/CaptureModel.h"

// Qt
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>

CaptureGrid::CaptureGrid(CaptureWindow& window, CaptureModel* model, QWidget* parent)
    : QTableView(parent), m_window(window)
{
    setFont(FixedPitchFont(8));
    setModel(model);
    setItemDelegate(new CaptureDelegate(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(16);
    verticalHeader()->setMinimumSectionSize(16);
    horizontalHeader()->setMinimumSectionSize(10);
    // The time stamp column is widened where this font needs more than 80 pixels.
    const int stampWidth = fontMetrics().horizontalAdvance(QStringLiteral("R-00:00:00.000")) + 6;
    setColumnWidth(0, std::max(80, stampWidth));
    setColumnWidth(1, 22);
    for (int c = 2; c < kViewColumns; ++c)
        setColumnWidth(c, 17);
    setShowGrid(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setContextMenuPolicy(Qt::NoContextMenu);

    connect(&window, &CaptureWindow::cursorChanged, this, [this] { followCursor(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { followCursor(); });
}

void CaptureGrid::setMatrixMode(bool on)
{
    QPalette p = palette();
    if (on) {
        p.setColor(QPalette::Base, Qt::black);
        p.setColor(QPalette::Text, QColor(0, 255, 0));
    }
    setPalette(p);
    static_cast<CaptureModel*>(model())->setMatrixMode(on);
}

void CaptureGrid::followCursor()
{
    const QModelIndex target = model()->index(m_window.cursorRow(), m_window.cursorColumn());
    if (!target.isValid() || currentIndex() == target)
        return;
    m_following = true;
    setCurrentIndex(target);
    m_following = false;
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
    const int step = delta < 0 ? 1 : -1;
    if (wheelHandler)
        wheelHandler(step);
    m_window.setCursor(m_window.cursorRow() + step, m_window.cursorColumn());
    event->accept();
}

void CaptureGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid() && at.column() >= 2)
        m_window.setCursor(at.row(), at.column());
    if (m_popup)
        m_popup->popup(event->globalPosition().toPoint());
    event->accept();
}
