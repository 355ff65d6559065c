#include "analysis/core/TextSearch.h"

#include "analysis/core/StoreChunks.h"
#include "base/core/Conversions.h"
#include "capture/core/CaptureStore.h"

// std
#include <algorithm>
#include <bitset>
#include <cstring>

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

// The start of the byte cells in a row text: after the head and count fields.
int cellsBegin(const char* text, int n)
{
    const auto* first = static_cast<const char*>(std::memchr(text, ',', size_t(n)));
    const auto* second =
        first ? static_cast<const char*>(std::memchr(first + 1, ',', size_t(text + n - first - 1)))
              : nullptr;
    return second ? int(second - text) + 1 : n;
}

// The length of the byte cells' text of a full row: 40 cells of two digits and 39 commas.
constexpr int kFullCells = 3 * kBytesPerRow - 1;

// The two characters of a cell as one key.
constexpr quint16 cellKey(const char* cell)
{
    return quint16(uchar(cell[0]) | uchar(cell[1]) << 8);
}

// Scans rows for one literal byte of each pattern and checks the whole pattern around each cell
// that holds one. The cells of a full row are looked up in place; only rows with a literal and
// rows of other shapes are split into cells.
class Scan
{
public:
    Scan(StoreChunks& rows, std::span<const CellPattern> patterns)
        : m_rows(rows), m_patterns(patterns)
    {
        for (const CellPattern& pattern : patterns) {
            const int literal =
                int(std::find_if(pattern.bytes.begin(), pattern.bytes.end(),
                                 [](short b) { return b != CellPattern::kAnyByte; }) -
                    pattern.bytes.begin());
            m_literals.push_back(literal);
            const short wanted = pattern.bytes[size_t(literal)];
            for (int b = 0; b < 256; ++b) {
                if (pattern.fold[size_t(b)] != wanted)
                    continue;
                m_literalByte[size_t(b)] = true;
                const QByteArray form = Conv::BytesToHexText(QByteArray(1, char(b))).toLatin1();
                m_literalForm[cellKey(form.constData())] = true;
                if (!m_firstDigits.contains(form[0]))
                    m_firstDigits.append(form[0]);
            }
        }
    }

    // The first match of the first pattern at (start) or after it.
    std::optional<SearchHit> find(SearchStart start)
    {
        const CellPattern& pattern = m_patterns[0];
        const int literal = m_literals[0];
        const qint64 total = m_rows.count() * kBytesPerRow;
        const qint64 length = qint64(pattern.bytes.size());
        const qint64 first = start.row * kBytesPerRow + (start.column - 2);
        if (first < 0 || first + length > total)
            return std::nullopt;
        const qint64 from = first + literal; // the first cell the literal may stand in
        for (qint64 row = from / kBytesPerRow; row < m_rows.count(); ++row) {
            const int n = literalCells(row);
            const int col0 = row == from / kBytesPerRow ? int(from % kBytesPerRow) : 0;
            for (int i = 0; i < n; ++i) {
                const int col = m_candidates[size_t(i)];
                if (col < col0 ||
                    pattern.fold[size_t(m_cached[size_t(col)])] != pattern.bytes[size_t(literal)])
                    continue;
                const qint64 s = row * kBytesPerRow + col - literal;
                if (s + length > total)
                    return std::nullopt;
                if (matchesAt(pattern, s))
                    return hitAt(pattern, s);
            }
        }
        return std::nullopt;
    }

    // Every match of every pattern, in one pass.
    void forEach(const MatchFound& found)
    {
        const qint64 total = m_rows.count() * kBytesPerRow;
        for (qint64 row = 0; row < m_rows.count(); ++row) {
            const int n = literalCells(row);
            for (int i = 0; i < n; ++i) {
                const int col = m_candidates[size_t(i)];
                const short cell = m_cached[size_t(col)];
                for (size_t k = 0; k < m_patterns.size(); ++k) {
                    const CellPattern& pattern = m_patterns[k];
                    const qint64 s = row * kBytesPerRow + col - m_literals[k];
                    if (pattern.fold[size_t(cell)] == pattern.bytes[size_t(m_literals[k])] &&
                        s >= 0 && s + qint64(pattern.bytes.size()) <= total &&
                        matchesAt(pattern, s))
                        found(k, hitAt(pattern, s));
                }
            }
        }
    }

private:
    static SearchHit hitAt(const CellPattern& pattern, qint64 s)
    {
        return SearchHit{s / kBytesPerRow, int(s % kBytesPerRow) + 2,
                         (s + qint64(pattern.bytes.size()) - 1) / kBytesPerRow};
    }

    // Collects the columns of the row's cells that hold a literal into m_candidates and returns
    // their number; with any, m_cached holds the row's cells. A full row without a literal's
    // text in place of a cell is passed over unsplit.
    int literalCells(qint64 row)
    {
        const CaptureRecord& record = m_rows.record(row);
        const int n = qMin<int>(record.length, kRowTextMax);
        const char* text = record.text.data();
        if (const int begin = cellsBegin(text, n); n - begin == kFullCells) {
            // A literal's text found anywhere stands in a cell: it holds no comma.
            const char* const end = text + n;
            bool any = false;
            for (const char c : m_firstDigits) {
                for (const char* q = text + begin; !any && q + 1 < end; ++q) {
                    q = static_cast<const char*>(std::memchr(q, c, size_t(end - 1 - q)));
                    if (!q)
                        break;
                    any = m_literalForm[cellKey(q)];
                }
            }
            if (!any)
                return 0;
        }
        loadCells(row);
        int count = 0;
        for (int col = 0; col < kBytesPerRow; ++col) {
            const short cell = m_cached[size_t(col)];
            m_candidates[size_t(count)] = quint8(col);
            count += cell >= 0 && m_literalByte[size_t(cell)] ? 1 : 0;
        }
        return count;
    }

    void loadCells(qint64 row)
    {
        m_cached = StoreChunks::cells(m_rows.record(row));
        m_cachedRow = row;
    }

    const ByteCells& cellsOf(qint64 row)
    {
        if (row != m_cachedRow)
            loadCells(row);
        return m_cached;
    }

    bool matchesAt(const CellPattern& pattern, qint64 s)
    {
        const qint64 row = m_cachedRow;
        const ByteCells scanned = m_cached;
        bool match = true;
        for (size_t k = 0; k < pattern.bytes.size() && match; ++k) {
            const short want = pattern.bytes[k];
            if (want == CellPattern::kAnyByte)
                continue;
            const qint64 index = s + qint64(k);
            const short cell = cellsOf(index / kBytesPerRow)[size_t(index % kBytesPerRow)];
            match = cell >= 0 && pattern.fold[size_t(cell)] == want;
        }
        m_cachedRow = row;
        m_cached = scanned;
        return match;
    }

    StoreChunks& m_rows;
    std::span<const CellPattern> m_patterns;
    std::vector<int> m_literals; // per pattern, the index of its first literal byte
    std::array<bool, 256> m_literalByte{};
    std::bitset<65536> m_literalForm; // the literals' cell texts, by cellKey
    QByteArray m_firstDigits;         // their first characters
    std::array<quint8, kBytesPerRow> m_candidates{};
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
    return Scan(rows, std::span(&pattern, 1)).find(start);
}

void ForEachMatch(StoreChunks& rows, std::span<const CellPattern> patterns, const MatchFound& found)
{
    if (!patterns.empty())
        Scan(rows, patterns).forEach(found);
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
