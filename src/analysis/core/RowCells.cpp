/*
 * Reads the cells of a stored row straight from its comma-separated text. parse() splits the whole
 * row and keeps one view per cell, which cell(), cellEmpty() and bytesFrom() then use. byteCount()
 * and hexDigits() take a record instead and get by without the split where they can. The views
 * point into the record's text, so the record has to outlive the RowCells and stay unchanged while
 * its cells are in use.
 */
#include "analysis/core/RowCells.h"

// std
#include <algorithm>

namespace {

QByteArrayView RowText(const CaptureRecord& record)
{
    return QByteArrayView(record.text.data(), qMin<int>(record.length, kRowTextMax));
}

// The offset just after the second comma (where the byte cells begin), -1 without one.
qsizetype BytesStart(QByteArrayView text)
{
    int commas = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == ',' && ++commas == 2)
            return i + 1;
    }
    return -1;
}

} // namespace

bool RowCells::parse(const CaptureRecord& record)
{
    const QByteArrayView text = RowText(record);
    qsizetype start = 0;
    int field = 0;
    // Runs one step past the end, because the last field has no comma after it and would otherwise
    // not be stored.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ',')
            continue;
        // A field too many has no place in m_cells; the cells stored before this return stay set.
        if (field == kViewColumns)
            return false;
        m_cells[size_t(field++)] = text.sliced(start, i - start);
        start = i + 1;
    }
    return field == kViewColumns;
}

int RowCells::byteCount(const CaptureRecord& record)
{
    const QByteArrayView text = RowText(record);
    const qsizetype start = BytesStart(text);
    // The byte cells are k cells of two digits and 39 commas.
    const qsizetype digits = start < 0 ? -1 : text.size() - start - (kBytesPerRow - 1);
    // A row of 3 bytes has 6 digits and 39 commas, 45 characters after the second comma: 45 - 39 =
    // 6 gives 3. An odd or negative rest cannot come from cells of two digits.
    if (digits < 0 || digits % 2 != 0 || digits > 2 * kBytesPerRow)
        return -1;
    return int(digits / 2);
}

qsizetype RowCells::hexDigits(const CaptureRecord& record, int from, int to, char* out)
{
    // Columns 0 and 1 hold the head and the count, not bytes, so the range is moved to the byte
    // columns.
    from = std::max(from, 2);
    to = std::min(to, kViewColumns - 1);
    char* const begin = out;
    const auto copy = [&out, begin](QByteArrayView digits) {
        for (const char c : digits) {
            if (c != ',' && out - begin < 2 * kBytesPerRow)
                *out++ = c;
        }
    };
    if (from == 2 && to == kViewColumns - 1) {
        const QByteArrayView row = RowText(record);
        const qsizetype start = BytesStart(row);
        if (start < 0)
            return -1;
        // Cells of two digits, each followed by a comma; the empty cells of a short row come
        // last.
        const char* p = row.data() + start;
        const char* const end = row.data() + row.size();
        // An empty cell shows as a comma where a digit would be and ends the copy; p + 1 < end
        // keeps both digits inside the text.
        for (int cell = 0; cell < kBytesPerRow && p + 1 < end && *p != ','; ++cell) {
            out[0] = p[0];
            out[1] = p[1];
            out += 2;
            p += 3;
        }
        return out - begin;
    }
    RowCells cells;
    if (!cells.parse(record))
        return -1;
    for (int c = from; c <= to; ++c)
        copy(cells.cell(c));
    return out - begin;
}

int RowCells::bytesFrom(int from) const
{
    int n = 0;
    for (int c = std::max(from, 2); c < kViewColumns; ++c)
        n += m_cells[size_t(c)].isEmpty() ? 0 : 1;
    return n;
}
