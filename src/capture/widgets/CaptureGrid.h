#pragma once

// Qt
#include <QTableView>
// std
#include <functional>
#include <memory>

class CaptureModel;
class CaptureWindow;
class CellPainter;
class PaintThrottle;
class QMenu;

// One capture view: 42 columns (0 and 1 fixed), no scroll bars of its own, not editable, the
// cursor shared with the other view through the capture window. The rows on screen are the
// window's (firstShownRow on); the view never scrolls by itself.
//
// The view paints only the rows on screen (CellPainter) and at most once every
// PaintThrottle::IntervalMs: changes that come faster are painted together when the interval is
// over (what is on screen stays meanwhile). While its window is minimised it paints nothing.
// Its state (rows, cursor, selection) follows every change at once; only the pixels wait.
class CaptureGrid : public QTableView
{
    Q_OBJECT
public:
    CaptureGrid(CaptureWindow& window, CaptureModel* model, QWidget* parent = nullptr);
    ~CaptureGrid() override;

    [[nodiscard]] CaptureModel& captureModel() const;

    // Keys the window handles before the grid does; returns true when consumed.
    std::function<bool(QKeyEvent*)> keyHandler;
    // Wheel steps: +1 down, -1 up.
    std::function<void(int)> wheelHandler;
    void setPopupMenu(QMenu* menu) { m_popup = menu; }
    void setMatrixMode(bool on);

    // Puts the view's current cell and its selection where the window's cursor is.
    void followCursor();
    // Whole rows that fit the view at its present size.
    [[nodiscard]] int rowsInView() const;
    // Font, row height and column widths in percent of the normal size.
    void setZoom(int percent);
    [[nodiscard]] int zoom() const { return m_zoom; }
    // Times the cells were painted on screen, and rows drawn into pictures (tests).
    [[nodiscard]] int paintCount() const;
    [[nodiscard]] qint64 rowsDrawn() const;

Q_SIGNALS:
    // Ctrl with the wheel: +1 zooms in, -1 out.
    void zoomWheel(int direction);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Scrolls to the window's rows on screen, and sideways as far as the cursor's column needs.
    void showWindowRows();
    // The count column takes the width of the widest count in the window.
    void fitCountColumn();
    // A size at 100 % at the zoom.
    [[nodiscard]] int scaled(int size) const;
    // Row height and column widths for the font and zoom.
    void sizeCells();
    void paintCells(QPainter& painter, const QRect& area);

    CaptureWindow& m_window;
    QMenu* m_popup = nullptr;
    bool m_following = false;
    int m_zoom = 100;
    int m_rowHeight = 16;
    qsizetype m_countDigits = -1; // of the widest count, for which the count column was sized
    int m_countWidth = 0;
    std::unique_ptr<CellPainter> m_cells;
    PaintThrottle* m_throttle;
};
