#include "analysis/core/TextSearch.h"

#include "analysis/core/StoreChunks.h"
#include "capture/core/CaptureStore.h"
#include "capture/core/Conversions.h"

// std
#include <algorithm>
#include <string>
#include <string_view>

namespace Analysis {

namespace {

constexpr std::array<quint8, 256> kIdentity = [] {
    std::array<quint8, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = quint8(i);
    return t;
}();

const std::array<quint8, 256>& czechFold()
{
    static const std::array<quint8, 256> table = [] {
        std::array<quint8, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const QByteArray upper =
                Conv::TextToBytes(Conv::CzechUpperCase(Conv::BytesToText(QByteArray(1, char(i)))));
            t[size_t(i)] = quint8(upper[0]);
        }
        return t;
    }();
    return table;
}

// The length of the byte cells' text of a full row: 40 cells of two digits and 39 commas.
constexpr int kFullCells = 3 * kBytesPerRow - 1;

// The start of the byte cells in a row text: after the head and count fields.
int cellsBegin(const char* text, int n)
{
    int p = 0;
    for (int commas = 0; p < n && commas < 2; ++p) {
        if (text[p] == ',')
            ++commas;
    }
    return p;
}

// Scans rows for one literal byte of the pattern and checks the whole pattern around each cell
// that holds it. Rows whose text holds none of the literal's hex forms are skipped unparsed.
class Scan
{
public:
    Scan(StoreChunks& rows, const CellPattern& pattern) : m_rows(rows), m_pattern(pattern)
    {
        m_literal = int(std::find_if(pattern.bytes.begin(), pattern.bytes.end(),
                                     [](short b) { return b != CellPattern::kAnyByte; }) -
                        pattern.bytes.begin());
        const short wanted = pattern.bytes[size_t(m_literal)];
        for (int b = 0; b < 256; ++b) {
            if (pattern.fold[size_t(b)] == wanted) {
                m_forms.push_back(Conv::BytesToHexText(QByteArray(1, char(b))).toStdString());
            }
        }
    }

    std::optional<SearchHit> find(SearchStart start)
    {
        const qint64 total = m_rows.count() * kBytesPerRow;
        const qint64 length = qint64(m_pattern.bytes.size());
        const qint64 first = start.row * kBytesPerRow + (start.column - 2);
        if (first < 0 || first + length > total)
            return std::nullopt;
        const qint64 from = first + m_literal; // the first cell the literal may stand in
        for (qint64 row = from / kBytesPerRow; row < m_rows.count(); ++row) {
            if (!mayHold(m_rows.record(row)))
                continue;
            const ByteCells cells = StoreChunks::cells(m_rows.record(row));
            m_cachedRow = row;
            m_cached = cells;
            const int col0 = row == from / kBytesPerRow ? int(from % kBytesPerRow) : 0;
            for (int col = col0; col < kBytesPerRow; ++col) {
                const short cell = cells[size_t(col)];
                if (cell < 0 || m_pattern.fold[size_t(cell)] != m_pattern.bytes[size_t(m_literal)])
                    continue;
                const qint64 s = row * kBytesPerRow + col - m_literal;
                if (s + length > total)
                    return std::nullopt;
                if (matchesAt(s))
                    return SearchHit{s / kBytesPerRow, int(s % kBytesPerRow) + 2,
                                     (s + length - 1) / kBytesPerRow};
            }
        }
        return std::nullopt;
    }

private:
    bool mayHold(const CaptureRecord& record) const
    {
        const int n = qMin<int>(record.length, kRowTextMax);
        const char* text = record.text.data();
        const int begin = cellsBegin(text, n);
        if (n - begin == kFullCells) {
            // A full row: the cells stand every three characters.
            for (int p = begin; p < n; p += 3) {
                for (const std::string& form : m_forms) {
                    if (text[p] == form[0] && text[p + 1] == form[1])
                        return true;
                }
            }
            return false;
        }
        const std::string_view cells(text + begin, size_t(n - begin));
        return std::any_of(m_forms.begin(), m_forms.end(), [&](const std::string& form) {
            return cells.find(form) != std::string_view::npos;
        });
    }

    const ByteCells& cellsOf(qint64 row)
    {
        if (row != m_cachedRow) {
            m_cached = StoreChunks::cells(m_rows.record(row));
            m_cachedRow = row;
        }
        return m_cached;
    }

    bool matchesAt(qint64 s)
    {
        const qint64 row = m_cachedRow;
        const ByteCells scanned = m_cached;
        bool match = true;
        for (size_t k = 0; k < m_pattern.bytes.size() && match; ++k) {
            const short want = m_pattern.bytes[k];
            if (want == CellPattern::kAnyByte)
                continue;
            const qint64 index = s + qint64(k);
            const short cell = cellsOf(index / kBytesPerRow)[size_t(index % kBytesPerRow)];
            match = cell >= 0 && m_pattern.fold[size_t(cell)] == want;
        }
        m_cachedRow = row;
        m_cached = scanned;
        return match;
    }

    StoreChunks& m_rows;
    const CellPattern& m_pattern;
    int m_literal = 0;
    std::vector<std::string> m_forms; // the literal's cell texts
    qint64 m_cachedRow = -1;
    ByteCells m_cached{};
};

} // namespace

std::optional<CellPattern> HexCellPattern(const QString& hex)
{
    if (hex.isEmpty() || hex.size() % 2 != 0)
        return std::nullopt;
    CellPattern pattern;
    pattern.fold = kIdentity;
    bool literal = false;
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        if (hex[i] == u'?' && hex[i + 1] == u'?') {
            pattern.bytes.push_back(CellPattern::kAnyByte);
            continue;
        }
        const int hi = Conv::HexDigitValue(hex[i].unicode());
        const int lo = Conv::HexDigitValue(hex[i + 1].unicode());
        if (hi < 0 || lo < 0)
            return std::nullopt;
        pattern.bytes.push_back(short(hi * 16 + lo));
        literal = true;
    }
    if (!literal)
        return std::nullopt;
    return pattern;
}

std::optional<CellPattern> CharCellPattern(const QString& text, bool caseSensitive)
{
    if (text.isEmpty())
        return std::nullopt;
    const QString folded = caseSensitive ? text : Conv::CzechUpperCase(text);
    const QByteArray bytes = Conv::TextToBytes(folded);
    if (Conv::BytesToText(bytes) != folded)
        return std::nullopt; // a character the code page does not have
    CellPattern pattern;
    pattern.fold = caseSensitive ? kIdentity : czechFold();
    for (const char b : bytes)
        pattern.bytes.push_back(short(quint8(b)));
    return pattern;
}

std::optional<SearchHit> FindPattern(StoreChunks& rows, const CellPattern& pattern,
                                     SearchStart start)
{
    return Scan(rows, pattern).find(start);
}

HexFind FindHexPattern(const CaptureStore& store, int startColumn, qint64 startRow,
                       const QString& pattern, const SearchProgress& progress)
{
    const auto cells = HexCellPattern(pattern);
    if (!cells)
        return HexFind{FindResult::BadHex, {}};
    StoreChunks rows(store);
    rows.setChunkLoaded(progress);
    const auto hit = FindPattern(rows, *cells, SearchStart{startRow, startColumn});
    return hit ? HexFind{FindResult::Found, *hit} : HexFind{};
}

std::optional<SearchHit> FindCharPattern(const CaptureStore& store, int startColumn,
                                         qint64 startRow, const QString& text, bool caseSensitive,
                                         const SearchProgress& progress)
{
    const auto cells = CharCellPattern(text, caseSensitive);
    if (!cells)
        return std::nullopt;
    StoreChunks rows(store);
    rows.setChunkLoaded(progress);
    return FindPattern(rows, *cells, SearchStart{startRow, startColumn});
}

SearchStart NextSearchStart(qint64 row, int column)
{
    return column >= 41 ? SearchStart{row + 1, 2} : SearchStart{row, column + 1};
}

} // namespace Analysis
