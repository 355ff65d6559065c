/*
 * Keeps a block of decoded rows that slides over the store, with the colouring in a parallel cache
 * under the same view row index. m_topRow is the store row of view row 0 and m_firstShown the view
 * row the screen starts at, so short scrolls need no reading. ScrollTo moves the block and reads
 * the rows it lacks through LoadRows. addRow can grow the block past WindowSize until trimToWindow
 * cuts it from the top.
 */
#include "capture/core/CaptureWindow.h"

#include "base/core/Conversions.h"
#include "base/core/Errors.h"
#include "capture/core/CaptureStore.h"

// std
#include <algorithm>

namespace {

// Shared cell texts: copies of these never allocate.
struct CellTexts
{
    std::array<QString, 256> hex;
    std::array<QString, 256> asc;
    CellTexts()
    {
        for (int b = 0; b < 256; ++b) {
            hex[size_t(b)] = Conv::BytesToHexText(QByteArray(1, char(b)));
            asc[size_t(b)] = Conv::BytesToText(QByteArray(1, char(b)));
        }
    }
};

const CellTexts& cellTexts()
{
    static const CellTexts texts;
    return texts;
}

const CellColouring kNoColouring{};

} // namespace

void ViewRow::clear()
{
    for (auto& cell : hex)
        cell.clear();
    for (auto& cell : asc)
        cell.clear();
}

void ViewRow::setByte(int column, char byte)
{
    const auto& texts = cellTexts();
    hex[size_t(column)] = texts.hex[uchar(byte)];
    asc[size_t(column)] = texts.asc[uchar(byte)];
}

// With n = 3, columns 2 to 4 get bytes and 5 to 41 are emptied, so a reused row keeps no old
// cells. Bytes beyond kBytesPerRow are ignored.
void ViewRow::setBlockRow(const QString& head, qint64 count, const char* bytes, int n)
{
    hex[0] = asc[0] = head;
    hex[1] = asc[1] = QString::number(count);
    for (int i = 0; i < kBytesPerRow; ++i) {
        if (i < n) {
            setByte(i + 2, bytes[i]);
        } else {
            hex[size_t(i + 2)].clear();
            asc[size_t(i + 2)].clear();
        }
    }
}

CaptureWindow::CaptureWindow(CaptureStore& store, QObject* parent) : QObject(parent), m_store(store)
{
    // One blank row stands in for an empty store, because placeCursor clamps to viewRowCount() -
    // 1, which must not be negative.
    m_rows.resize(1);
}

qint64 CaptureWindow::storedRows() const
{
    return m_store.rowCount();
}

const CellColouring& CaptureWindow::colouring(int viewRow) const
{
    if (viewRow < 0 || viewRow >= int(m_cache.size()) || viewRow >= viewRowCount())
        return kNoColouring;
    return m_cache[size_t(viewRow)];
}

void CaptureWindow::setColouring(int viewRow, const CellColouring& colouring)
{
    if (viewRow >= 0 && viewRow < int(m_cache.size()))
        m_cache[size_t(viewRow)] = colouring;
}

void CaptureWindow::setCursor(int viewRow, int column)
{
    placeCursor(viewRow, column, true);
}

void CaptureWindow::placeCursor(int viewRow, int column, bool reveal)
{
    viewRow = std::clamp(viewRow, 0, viewRowCount() - 1);
    column = std::clamp(column, 2, kViewColumns - 1);
    if (m_cursorOnBytesOnly) {
        const ViewRow& r = row(viewRow);
        while (column > 2 && r.cellEmpty(column))
            --column;
    }
    m_cursorRow = viewRow;
    m_cursorColumn = column;
    const int shownBefore = firstShownRow();
    // The least move that brings the row on screen: with 10 visible rows and row 5 shown first,
    // row 25 gives clamp(5, 16, 25) = 16 and becomes the bottom row.
    if (reveal)
        m_firstShown = std::clamp(shownBefore, viewRow - m_visibleRows + 1, viewRow);
    Q_EMIT cursorChanged(viewRow, column);
    if (firstShownRow() != shownBefore)
        Q_EMIT scrollChanged();
}

void CaptureWindow::setVisibleRows(int rows)
{
    rows = std::clamp(rows, 1, int(WindowSize));
    if (rows == m_visibleRows)
        return;
    // A cursor on screen stays on screen.
    const int first = firstShownRow();
    const bool cursorShown = m_cursorRow >= first && m_cursorRow < first + m_visibleRows;
    m_visibleRows = rows;
    m_firstShown = std::min(first, spareRows());
    if (cursorShown)
        m_firstShown = std::clamp(m_firstShown, m_cursorRow - m_visibleRows + 1, m_cursorRow);
    Q_EMIT scrollChanged();
}

// Puts store row position at the top of the screen and moves the window only when its loaded rows
// cannot do that. In a long store with m_topRow 1000 and spareRows() 900, position 1200 keeps the
// window and sets m_firstShown to 200, while 1950 moves the top to 1050 and sets it to 900.
void CaptureWindow::ShowFrom(qint64 position)
{
    const qint64 n = storedRows();
    qint64 top = m_topRow;
    if (n > WindowSize) {
        if (position < top)
            top = position;
        else if (position > top + spareRows())
            top = position - spareRows();
        top = std::clamp<qint64>(top, 0, n - WindowSize);
    }
    // The window keeps its size when it moves, so the rows on screen are known beforehand.
    m_firstShown = int(std::clamp<qint64>(position - top, 0, spareRows()));
    if (top != m_topRow)
        ScrollTo(top, false);
    else
        Q_EMIT scrollChanged();
}

bool CaptureWindow::fillRow(ViewRow& row, const CaptureRecord& record)
{
    const QStringList fields = record.fields();
    if (fields.isEmpty())
        return false;
    const auto& texts = cellTexts();
    for (int c = 0; c < kViewColumns; ++c) {
        const QString& field = fields.at(c);
        row.hex[size_t(c)] = field;
        if (c < 2 || field.isEmpty()) {
            row.asc[size_t(c)] = field;
            continue;
        }
        const int hi = field.size() == 2 ? Conv::HexDigitValue(field.at(0).unicode()) : -1;
        const int lo = field.size() == 2 ? Conv::HexDigitValue(field.at(1).unicode()) : -1;
        // Two hex digits index the shared texts, so "4A" takes entry 4 * 16 + 10 = 74 and the
        // field's own string is let go. Other text stays as stored in the hex cell.
        if (hi >= 0 && lo >= 0) {
            row.hex[size_t(c)] = texts.hex[size_t(hi * 16 + lo)];
            row.asc[size_t(c)] = texts.asc[size_t(hi * 16 + lo)];
        } else {
            row.asc[size_t(c)] = Conv::BytesToText(Conv::HexTextToBytes(field, false));
        }
    }
    return true;
}

void CaptureWindow::StoreRow(const CaptureRecord& record)
{
    setColouring(viewRowCount() - 1, record.colouring);
    m_store.append(record);
}

void CaptureWindow::ScrollTo(qint64 target, bool moveCursor, bool forceReload)
{
    const qint64 n = storedRows();
    if (n <= WindowSize)
        return;
    // RemoveRows can pull the cursor up while the window is briefly short, so its row is put back
    // below unless the cursor is to move.
    const int cursorRowBefore = m_cursorRow;
    target = std::clamp<qint64>(target, 0, n - WindowSize);
    if (target > m_topRow) {
        const qint64 k = target - m_topRow;
        // After a jump this long no loaded row is still wanted. RemoveRows leaves one row even
        // here, and LoadRows overwrites it because a full load starts at view row 0.
        if (k > WindowSize || forceReload) {
            RemoveRows(0, viewRowCount());
            LoadRows(target, WindowSize, true);
        } else {
            RemoveRows(0, int(k));
            LoadRows(m_topRow + WindowSize, k, true);
        }
        if (moveCursor)
            m_cursorRow = viewRowCount() - 1;
    } else if (target < m_topRow) {
        const qint64 k = m_topRow - target;
        LoadRows(target, std::min<qint64>(k, WindowSize), false);
        if (moveCursor)
            m_cursorRow = 0;
    } else if (moveCursor) {
        if (target == 0)
            m_cursorRow = 0;
        else if (target == n - WindowSize)
            m_cursorRow = viewRowCount() - 1;
    }
    const bool moved = target != m_topRow || forceReload;
    m_topRow = target;
    if (!moveCursor)
        m_cursorRow = cursorRowBefore;
    // A window that stays where it is keeps its rows; only the cursor may move.
    if (moved) {
        Q_EMIT rowsChanged();
        Q_EMIT scrollChanged();
    }
    placeCursor(m_cursorRow, m_cursorColumn, moveCursor);
}

bool CaptureWindow::LoadRows(qint64 start, qint64 count, bool atBottom)
{
    count = std::min<qint64>({count, WindowSize, storedRows() - start});
    if (count <= 0)
        return true;
    const int k = int(count);
    const int grown = std::min(viewRowCount() + k, int(WindowSize));
    int firstFilled;
    if (atBottom) {
        m_rows.resize(size_t(grown));
        // Nothing is shifted here: in a full window the last k rows are overwritten, so the caller
        // has to remove k rows from the top first.
        firstFilled = grown - k;
    } else {
        // Existing rows and their colouring move down by k; rows pushed past the window drop.
        m_rows.insert(m_rows.begin(), size_t(k), ViewRow{});
        m_rows.resize(size_t(grown));
        // The ranges overlap and the target lies higher, so moving from the back keeps entries
        // from being overwritten too early. The first k are set in the loop below.
        std::move_backward(m_cache.begin(), m_cache.end() - k, m_cache.end());
        firstFilled = 0;
    }
    for (int i = 0; i < k; ++i) {
        const int viewRow = firstFilled + i;
        bool filled = false;
        try {
            const CaptureRecord record = m_store.read(start + i);
            filled = fillRow(row(viewRow), record);
            if (filled)
                setColouring(viewRow, record.colouring);
        } catch (const SerScopeError&) {
        }
        // Rows inserted on top all stay, the unread ones blank, so those below keep their places.
        if (!filled) {
            // Rows below an unreadable one stay out of the window.
            if (atBottom)
                m_rows.resize(size_t(std::max(1, viewRow)));
            return false;
        }
    }
    return true;
}

void CaptureWindow::RemoveRows(int first, int count)
{
    const int r = viewRowCount();
    if (count <= 0 || first >= r)
        return;
    count = std::min(count, r - first);
    if (first + count < r) {
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + first + count);
        const int cacheSize = int(m_cache.size());
        if (first < cacheSize) {
            // With 10 cache entries, first 0 and count 3, entries 3 to 9 move to 0 to 6 and the
            // last three are emptied.
            const int from = std::min(first + count, cacheSize);
            std::move(m_cache.begin() + from, m_cache.end(), m_cache.begin() + first);
            std::fill(m_cache.end() - (from - first), m_cache.end(), CellColouring{});
        }
    } else {
        // The cache is left alone when the tail is cut, as colouring() ignores entries past the
        // last row and addRow empties the one it takes.
        m_rows.resize(size_t(std::max(1, first)));
    }
    if (m_cursorRow >= viewRowCount())
        m_cursorRow = viewRowCount() - 1;
}

void CaptureWindow::SetScrollRange(qint64 value)
{
    if (value < 0)
        return;
    m_scrollMax = value;
    Q_EMIT scrollChanged();
}

int CaptureWindow::addRow()
{
    m_rows.emplace_back();
    const int last = viewRowCount() - 1;
    setColouring(last, CellColouring{});
    return last;
}

void CaptureWindow::restart()
{
    m_rows.assign(1, ViewRow{});
    m_cache.fill(CellColouring{});
    m_topRow = 0;
    m_cursorRow = 0;
    m_cursorColumn = 2;
    m_firstShown = 0;
}

void CaptureWindow::reset()
{
    restart();
    Q_EMIT rowsChanged();
    Q_EMIT cursorChanged(0, 2);
}

void CaptureWindow::trimToWindow()
{
    const int surplus = viewRowCount() - WindowSize;
    if (surplus > 0) {
        RemoveRows(0, surplus);
        // View row i must stay store row m_topRow + i.
        m_topRow += surplus;
    }
}

bool CaptureWindow::refill()
{
    const qint64 n = storedRows();
    restart();
    if (n > WindowSize) {
        // restart leaves m_topRow at 0 with one blank row, so without the forced reload a short
        // move would count on rows that are not loaded. The target is clamped to n - WindowSize,
        // and the cursor goes to the last row.
        ScrollTo(n - 1, true, true);
        return true;
    }
    // LoadRows adds below existing rows: with the blank row left in, a store of 5 rows would begin
    // at view row 1.
    m_rows.clear();
    const bool ok = LoadRows(0, n, true);
    if (m_rows.empty())
        m_rows.resize(1);
    Q_EMIT rowsChanged();
    Q_EMIT scrollChanged();
    setCursor(0, 2);
    return ok;
}
