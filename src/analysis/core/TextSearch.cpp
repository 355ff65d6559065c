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

// Word operations of the bit-parallel matcher after which a long search lets the window paint
// even within a chunk of rows (a few milliseconds).
constexpr qint64 kWorkPerProgress = qint64(1) << 22;

// Matches one pattern against the cells fed to it one by one, in time linear in the cells: the
// pattern without its leading and trailing "??" (the core, which begins and ends with a
// literal) by KMP failure links when it holds no "??", otherwise bit-parallel (Shift-And, one
// bit per pattern byte, so ceil(core / 64) word operations a cell at most).
class CellMatcher
{
public:
    explicit CellMatcher(const CellPattern& pattern) : m_fold(pattern.fold)
    {
        const auto& bytes = pattern.bytes;
        m_length = qsizetype(bytes.size());
        const auto literal = [](short b) { return b != CellPattern::kAnyByte; };
        const auto first = std::find_if(bytes.begin(), bytes.end(), literal);
        if (first == bytes.end())
            return; // "??" alone: every position matches
        const auto last = std::find_if(bytes.rbegin(), bytes.rend(), literal).base();
        m_lead = first - bytes.begin();
        m_core.assign(first, last);
        const qsizetype m = qsizetype(m_core.size());
        m_shiftAnd =
            std::any_of(m_core.begin(), m_core.end(), [&literal](short b) { return !literal(b); });
        if (m_shiftAnd) {
            m_words = int((m + 63) / 64);
            // The "??" bits in every mask, each literal's bit in its value's.
            std::vector<quint64> any(size_t(m_words), 0);
            m_masks.assign(size_t(257 * m_words), 0);
            for (qsizetype j = 0; j < m; ++j) {
                const quint64 bit = quint64(1) << (j % 64);
                const short b = m_core[size_t(j)];
                (b == CellPattern::kAnyByte ? any[size_t(j / 64)]
                                            : m_masks[size_t(b * m_words + j / 64)]) |= bit;
            }
            for (size_t i = 0; i < m_masks.size(); ++i)
                m_masks[i] |= any[i % size_t(m_words)];
            m_state.assign(size_t(m_words), 0);
            m_lastBit = quint64(1) << ((m - 1) % 64);
        } else {
            m_fail.assign(size_t(m), 0);
            for (qsizetype i = 1, k = 0; i < m; ++i) {
                while (k > 0 && m_core[size_t(i)] != m_core[size_t(k)])
                    k = m_fail[size_t(k - 1)];
                if (m_core[size_t(i)] == m_core[size_t(k)])
                    ++k;
                m_fail[size_t(i)] = k;
            }
        }
    }

    // The whole pattern, the "??" before its first literal, the literal part.
    [[nodiscard]] qsizetype length() const { return m_length; }
    [[nodiscard]] qsizetype lead() const { return m_lead; }
    [[nodiscard]] qsizetype coreLength() const { return qsizetype(m_core.size()); }
    [[nodiscard]] bool wildcardsOnly() const { return m_core.empty(); }
    // The core's first byte (a literal).
    [[nodiscard]] short firstByte() const { return m_core.front(); }
    // No partial match is pending: cells without the first byte leave it so.
    [[nodiscard]] bool idle() const { return m_shiftAnd ? m_active == 0 : m_matched == 0; }
    // Word operations done so far.
    [[nodiscard]] qint64 work() const { return m_work; }

    // Feeds the next cell (-1 for an empty one); true when the core ends on it.
    bool step(short cell)
    {
        const int value = cell < 0 ? 256 : m_fold[size_t(cell)];
        if (m_shiftAnd) {
            const quint64* mask = m_masks.data() + size_t(value * m_words);
            const int n = std::min(m_active + 1, m_words);
            quint64 carry = 1;
            for (int w = 0; w < n; ++w) {
                const quint64 d = m_state[size_t(w)];
                m_state[size_t(w)] = ((d << 1) | carry) & mask[w];
                carry = d >> 63;
            }
            m_work += n;
            int active = n;
            while (active > 0 && m_state[size_t(active - 1)] == 0)
                --active;
            m_active = active;
            return active == m_words && (m_state[size_t(m_words - 1)] & m_lastBit) != 0;
        }
        qsizetype j = m_matched;
        while (j > 0 && m_core[size_t(j)] != value)
            j = m_fail[size_t(j - 1)];
        if (m_core[size_t(j)] == value)
            ++j;
        if (j == qsizetype(m_core.size())) {
            m_matched = m_fail[size_t(j - 1)];
            return true;
        }
        m_matched = j;
        return false;
    }

private:
    std::array<quint8, 256> m_fold;
    qsizetype m_length = 0;
    qsizetype m_lead = 0;
    std::vector<short> m_core;
    bool m_shiftAnd = false;
    // KMP: the failure links and the length matched so far.
    std::vector<qsizetype> m_fail;
    qsizetype m_matched = 0;
    // Shift-And: per cell value (256 for an empty cell) the bits of the core bytes it matches;
    // the state's bit j is set while the core's first j + 1 bytes match the last cells.
    int m_words = 0;
    std::vector<quint64> m_masks;
    std::vector<quint64> m_state;
    quint64 m_lastBit = 0;
    int m_active = 0; // words from the first that may be non-zero
    qint64 m_work = 0;
};

// Feeds the capture's cells in stored order to one matcher per pattern. A full row is passed
// over unsplit while every matcher is idle and the row holds none of their first bytes.
class Scan
{
public:
    Scan(StoreChunks& rows, std::span<const CellPattern> patterns) : m_rows(rows)
    {
        for (const CellPattern& pattern : patterns) {
            m_matchers.emplace_back(pattern);
            const CellMatcher& matcher = m_matchers.back();
            if (matcher.wildcardsOnly()) {
                m_neverSkip = true;
                continue;
            }
            for (int b = 0; b < 256; ++b) {
                if (pattern.fold[size_t(b)] != matcher.firstByte())
                    continue;
                const QByteArray form = Conv::BytesToHexText(QByteArray(1, char(b))).toLatin1();
                m_firstForm[cellKey(form.constData())] = true;
                if (!m_firstDigits.contains(form[0]))
                    m_firstDigits.append(form[0]);
            }
        }
    }

    // The first match of the first pattern that begins at (start) or after it.
    std::optional<SearchHit> find(SearchStart start)
    {
        CellMatcher& matcher = m_matchers.front();
        const qint64 first = start.row * kBytesPerRow + (start.column - 2);
        const qint64 total = m_rows.count() * kBytesPerRow;
        if (first < 0 || first + matcher.length() > total)
            return std::nullopt;
        if (matcher.wildcardsOnly())
            return hitAt(first, matcher.length());
        std::optional<SearchHit> hit;
        walk(first + matcher.lead(), [&](size_t, qint64 s) {
            if (s + matcher.length() <= m_rows.count() * kBytesPerRow)
                hit = hitAt(s, matcher.length());
            return false; // the first match ends the walk, whether it fits or not
        });
        return hit;
    }

    // Every match of every pattern.
    void forEach(const MatchFound& found)
    {
        walk(0, [&](size_t k, qint64 s) {
            const qsizetype length = m_matchers[k].length();
            if (s >= 0 && s + length <= m_rows.count() * kBytesPerRow)
                found(k, hitAt(s, length));
            return true;
        });
    }

private:
    static SearchHit hitAt(qint64 s, qsizetype length)
    {
        return SearchHit{s / kBytesPerRow, int(s % kBytesPerRow) + 2,
                         (s + length - 1) / kBytesPerRow};
    }

    // Feeds the cells from cell index `from` on; `matched(pattern, start cell)` is called for
    // each match in the order their last cells come and ends the walk by returning false.
    template <typename Matched> void walk(qint64 from, Matched matched)
    {
        qint64 work = 0;
        for (qint64 row = from / kBytesPerRow; row < m_rows.count(); ++row) {
            if (passOver(row))
                continue;
            const ByteCells cells = StoreChunks::cells(m_rows.record(row));
            const int col0 = row == from / kBytesPerRow ? int(from % kBytesPerRow) : 0;
            for (int col = col0; col < kBytesPerRow; ++col) {
                const qint64 cell = row * kBytesPerRow + col;
                for (size_t k = 0; k < m_matchers.size(); ++k) {
                    CellMatcher& m = m_matchers[k];
                    // "??" alone matches from every cell on.
                    if (m.wildcardsOnly() ? !matched(k, cell)
                                          : m.step(cells[size_t(col)]) &&
                                                !matched(k, cell - m.coreLength() + 1 - m.lead()))
                        return;
                }
            }
            qint64 done = 0;
            for (const CellMatcher& m : m_matchers)
                done += m.work();
            if (done - work >= kWorkPerProgress) {
                m_rows.reportProgress();
                work = done;
            }
        }
    }

    // A full row none of whose cells can take a matcher out of its idle state.
    bool passOver(qint64 row)
    {
        if (m_neverSkip || !std::all_of(m_matchers.begin(), m_matchers.end(),
                                        [](const CellMatcher& m) { return m.idle(); }))
            return false;
        const CaptureRecord& record = m_rows.record(row);
        const int n = qMin<int>(record.length, kRowTextMax);
        const char* text = record.text.data();
        const int begin = cellsBegin(text, n);
        if (n - begin != kFullCells)
            return false;
        // A first byte's text found anywhere stands in a cell: it holds no comma.
        const char* const end = text + n;
        for (const char c : m_firstDigits) {
            for (const char* q = text + begin; q + 1 < end; ++q) {
                q = static_cast<const char*>(std::memchr(q, c, size_t(end - 1 - q)));
                if (!q)
                    break;
                if (m_firstForm[cellKey(q)])
                    return false;
            }
        }
        return true;
    }

    StoreChunks& m_rows;
    std::vector<CellMatcher> m_matchers;
    bool m_neverSkip = false;       // a pattern of "??" alone matches in every row
    std::bitset<65536> m_firstForm; // the first bytes' cell texts, by cellKey
    QByteArray m_firstDigits;       // their first characters
};

} // namespace

std::optional<CellPattern> HexCellPattern(const QString& hex)
{
    if (hex.isEmpty() || hex.size() % 2 != 0)
        return std::nullopt;
    CellPattern pattern;
    pattern.fold = kIdentity;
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
    }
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
