#pragma once

#include "capture/core/CaptureRow.h"

// Qt
#include <QObject>
// std
#include <algorithm>
#include <array>
#include <deque>

class CaptureStore;

// One display row in both forms: the HEX-view cell texts and the ASCII-view cell texts
// (the bytes as Windows-1250 characters; cells 0 and 1 are the same in both).
struct ViewRow
{
    std::array<QString, kViewColumns> hex;
    std::array<QString, kViewColumns> asc;
    [[nodiscard]] bool cellEmpty(int column) const { return hex[size_t(column)].isEmpty(); }
    // Puts one byte into a byte cell of both forms.
    void setByte(int column, char byte);
    // One row of a block: head (empty after the first row), count so far, its n bytes.
    void setBlockRow(const QString& head, qint64 count, const char* bytes, int n);
    void clear();
};

// The window of at most 100 display rows over the capture store, the colouring cache, the
// shared cursor of the two views and the scroll bar's state. Views and the model read it;
// the pipeline and paging change it.
class CaptureWindow : public QObject
{
    Q_OBJECT
public:
    static constexpr int WindowSize = 100;

    explicit CaptureWindow(CaptureStore& store, QObject* parent = nullptr);

    CaptureStore& store() { return m_store; }
    [[nodiscard]] int viewRowCount() const { return int(m_rows.size()); }
    [[nodiscard]] const ViewRow& row(int viewRow) const { return m_rows.at(size_t(viewRow)); }
    ViewRow& row(int viewRow) { return m_rows[size_t(viewRow)]; }
    [[nodiscard]] qint64 TopRow() const { return m_topRow; }
    [[nodiscard]] qint64 storedRows() const;
    // Colouring of a view row; rows beyond the cache read as all flags 0.
    [[nodiscard]] const CellColouring& colouring(int viewRow) const;
    void setColouring(int viewRow, const CellColouring& colouring);

    // Cursor shared by both views (view row, column 2..41).
    [[nodiscard]] int cursorRow() const { return m_cursorRow; }
    [[nodiscard]] int cursorColumn() const { return m_cursorColumn; }
    // Moves the cursor and applies the cursor rule (with cursorOnBytesOnly, an empty cell
    // moves it left until it rests on a byte or column 2). The views then show the cursor's row.
    void setCursor(int viewRow, int column);
    void setCursorOnBytesOnly(bool on) { m_cursorOnBytesOnly = on; }
    [[nodiscard]] bool cursorOnBytesOnly() const { return m_cursorOnBytesOnly; }

    // The views show `visibleRows` whole rows of the window (all of it until the views say how
    // many fit), from view row firstShownRow on.
    void setVisibleRows(int rows);
    [[nodiscard]] int visibleRows() const { return m_visibleRows; }
    [[nodiscard]] int firstShownRow() const { return std::min(m_firstShown, spareRows()); }

    // Scroll bar over every stored row: its position is the first stored row shown; its maximum
    // is the window's paging range (SetScrollRange) plus the window's rows that do not fit on
    // screen, so that at the maximum the last stored row is in view.
    [[nodiscard]] qint64 scrollPosition() const { return m_topRow + firstShownRow(); }
    [[nodiscard]] qint64 scrollMaximum() const { return m_scrollMax + spareRows(); }
    [[nodiscard]] qint64 scrollLargeStep() const { return scrollMaximum() / 10; }
    // The user moved the scroll bar: `position` becomes the first stored row shown; the window
    // moves by ScrollTo's rules (the cursor keeps its view row) when that row or the rows below
    // it on screen are outside it.
    void ShowFrom(qint64 position);

    void ScrollTo(qint64 target, bool moveCursor, bool forceReload = false);
    bool LoadRows(qint64 start, qint64 count, bool atBottom);
    void RemoveRows(int first, int count);
    void SetScrollRange(qint64 value);
    // Appends the record of the last view row to the store (and the recording); its colouring
    // goes into that row's cache entry.
    void StoreRow(const CaptureRecord& record);

    // Appends a view row (the pipeline starts a new row); returns its index.
    int addRow();
    // Back to one empty row, TopRow 0 (clear action); the store is emptied by the caller.
    void reset();
    // Drops the surplus rows above WindowSize from the top, TopRow grows by that many.
    void trimToWindow();
    void setTopRow(qint64 top) { m_topRow = top; }
    // Refills the views from the store (after it was replaced, or an append failed): the last 100
    // rows with the cursor on the last one, or all rows from 0 with the cursor on row 0, column 2.
    // Returns false when a row could not be read; the rows before it stay.
    bool refill();

    // Builds a view row from a record's fields (HEX as stored, ASCII from the hex digits).
    static bool fillRow(ViewRow& row, const CaptureRecord& record);

Q_SIGNALS:
    // The rows, their count or TopRow changed; views repaint.
    void rowsChanged();
    void cursorChanged(int viewRow, int column);
    void scrollChanged(); // position, maximum or large step

private:
    // One empty row, no colouring, TopRow 0, the cursor on row 0, column 2.
    void restart();
    // The cursor rule, then the cursor moves there; with `reveal`, the views show its row.
    void placeCursor(int viewRow, int column, bool reveal);
    // Rows of the window below the screen when it shows the window's first rows.
    [[nodiscard]] int spareRows() const { return std::max(0, viewRowCount() - m_visibleRows); }

    CaptureStore& m_store;
    std::deque<ViewRow> m_rows; // rows enter and leave at both ends
    std::array<CellColouring, WindowSize + 1> m_cache{};
    qint64 m_topRow = 0;
    int m_cursorRow = 0;
    int m_cursorColumn = 2;
    bool m_cursorOnBytesOnly = true;
    qint64 m_scrollMax = 0;
    int m_visibleRows = WindowSize;
    // Read through firstShownRow(): rows that leave the window for a moment (paging, a new
    // block) do not move the rows on screen.
    int m_firstShown = 0;
};
