/*
 * Feeds arbitrary bytes to the analysis code and returns an empty text when the results hold, or a
 * description of the first difference. The frame check and the capture search split their input
 * into a definition text and capture blocks, store the blocks in a fixture, and compare the real
 * results with slow, plain reference functions working on the same blocks. The pattern search
 * takes its expectation from the input itself, and the definition target checks that each loaded
 * address pair gives a usable search pattern. Some calls discard their result and only have to
 * return.
 */
#include "FuzzTargets.h"

#include "analysis/core/FrameCheck.h"
#include "analysis/core/FrameList.h"
#include "analysis/core/ProtocolTable.h"
#include "analysis/core/SenderSearch.h"
#include "analysis/core/StoreChunks.h"
#include "analysis/core/TextSearch.h"
#include "base/core/Conversions.h"

#include "capture/tst_datafiles_support.h"

// Qt
#include <QBuffer>

namespace Fuzz {

namespace {

// An input of the frame check and capture search targets: text up to the first NUL, then the
// capture as blocks, each a byte (bits 0-5: length - 1; bit 7: sent) and its bytes.
struct DefinitionAndCapture
{
    QByteArray definition;
    QList<QByteArray> blocks;
    // Runs parallel to blocks: entry n is the direction of block n.
    QList<char> directions;

    explicit DefinitionAndCapture(const QByteArray& input)
    {
        // Without a NUL the whole input is the definition and the capture is empty, as the loop
        // below then starts at the end.
        const qsizetype nul = input.indexOf('\0');
        definition = nul < 0 ? input : input.left(nul);
        for (qsizetype i = nul < 0 ? input.size() : nul + 1; i < input.size();) {
            const uchar head = uchar(input[i++]);
            // The low six bits plus one give 1 to 64 bytes, cut to what is left. A head of 0x85
            // means 5 + 1 = 6 bytes, sent. A head that is the last input byte leaves n at 0, and
            // the loop stops, so no empty block is stored.
            const qsizetype n = qMin<qsizetype>((head & 0x3F) + 1, input.size() - i);
            if (n <= 0)
                break;
            blocks.append(input.mid(i, n));
            directions.append(head & 0x80 ? 'S' : 'R');
            i += n;
        }
    }

    void capture(CaptureFixture& f) const
    {
        for (qsizetype b = 0; b < blocks.size(); ++b)
            f.append(blocks[b], directions[b]);
    }

    // The capture's cells in stored order, as the rows of 40 show them: -1 for the empty cells
    // after a block's last byte.
    [[nodiscard]] std::vector<short> cells() const
    {
        std::vector<short> out;
        for (const QByteArray& block : blocks) {
            for (const char b : block)
                out.push_back(short(uchar(b)));
            // Each block starts on a new row, so its last row is filled up: 45 bytes take two rows
            // and get 35 empty cells, exactly 40 get none. The marker -1 is why the cells are
            // short, as 0 to 255 are all valid bytes.
            while (out.size() % kBytesPerRow != 0)
                out.push_back(-1);
        }
        return out;
    }
};

// The frame check as the README tells it, computed the plain way: CRC-16/MODBUS bit by bit,
// the sums over the whole covered run for every length tried.
quint16 referenceCrc(QByteArrayView bytes)
{
    quint16 crc = 0xFFFF;
    for (const char b : bytes) {
        // The reflected form: a byte enters at the low end and bits leave to the right, so the
        // polynomial is 0xA001, the mirror image of 0x8005. An empty run returns the starting
        // value 0xFFFF.
        crc ^= quint8(b);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

// The caller has to pass a known type and as many stored bytes as it needs: two for the word
// types, one for the others. A type not named below is treated as word_hl.
bool referenceChecksum(const QString& type, QByteArrayView covered, QByteArrayView stored)
{
    int sum = 0;
    int x = 0;
    for (const char b : covered) {
        sum += quint8(b);
        x ^= quint8(b);
    }
    const QString t = type.toLower();
    if (t == QLatin1String("sum8"))
        return quint8(stored[0]) == sum % 256;
    // The stored byte brings the sum to a multiple of 256. For a sum of 510 the remainder is 254
    // and the byte 2; the outer remainder turns 256 into 0 when the sum is already a multiple.
    if (t == QLatin1String("negsum8"))
        return quint8(stored[0]) == (256 - sum % 256) % 256;
    if (t == QLatin1String("xor8"))
        return quint8(stored[0]) == x;
    const quint16 crc = referenceCrc(covered);
    const int low = crc & 0xFF;
    const int high = crc >> 8;
    if (t == QLatin1String("word_lh"))
        return quint8(stored[0]) == low && quint8(stored[1]) == high;
    return quint8(stored[0]) == high && quint8(stored[1]) == low;
}

// Expects the bytes from the frame's start to the end of its block. A default result stands for a
// definition or length that cannot be used; otherwise the result holds the check, the length and
// whether the frame takes the rest of the block.
Analysis::FrameExtent referenceExtent(const ProtocolDefinition& p, QByteArrayView frame)
{
    using Analysis::FrameExtent;
    using Analysis::kMaxFrame;
    const QString length = p.LenghtType.toLower();
    const QString check = p.CRCType.toLower();
    const QStringList lengths{"byte", "word_hl", "word_lh", "block"};
    const QStringList checks{"sum8", "negsum8", "xor8", "word_hl", "word_lh"};
    if (!lengths.contains(length) || !checks.contains(check))
        return {};
    // The checksum's size in bytes, taken from the end of the frame in both branches below.
    const qint64 cs = check.startsWith(QLatin1String("word")) ? 2 : 1;
    const qint64 start = p.CRCStart;
    if (length == QLatin1String("block")) {
        // The shortest frame holds the header and at least one covered byte before the checksum.
        // With a header of 5, a start of 2 and one checksum byte this is 6, of which bytes 2 to 5
        // are covered.
        const qint64 shortest = std::max<qint64>(p.headerLength(), start) + cs;
        if (start < 1 || shortest > kMaxFrame)
            return {};
        // There is no length field, so lengths are tried upwards and the first with a matching
        // checksum wins, even if a longer one would match as well.
        for (qint64 n = shortest; n <= std::min<qint64>(frame.size(), kMaxFrame); ++n) {
            if (referenceChecksum(p.CRCType, frame.sliced(start - 1, n - cs - (start - 1)),
                                  frame.sliced(n - cs, cs)))
                return {FrameCheckResult::Ok, qsizetype(n), false};
        }
        // More bytes remain than were tried, so a longer frame cannot be ruled out: the check
        // stays unknown and no length is given.
        if (frame.size() > kMaxFrame)
            return {FrameCheckResult::Unknown, -1, true};
        // Too few bytes for one checksum is unknown; enough bytes without a match is damaged.
        // Either way the frame takes the rest of the block.
        return {frame.size() < shortest ? FrameCheckResult::Unknown : FrameCheckResult::Damaged,
                frame.size(), true};
    }
    const qint64 field = length == QLatin1String("byte") ? 1 : 2;
    // Positions in the definition count from 1, indexes from 0. The next line also rejects a
    // length field that is not completely within the block, so the reads after it stay in range.
    const qint64 at = qint64(p.LenghtPos) - 1;
    if (at < 0 || at + field > frame.size())
        return {};
    qint64 counted = quint8(frame[at]);
    if (field == 2) {
        const int next = quint8(frame[at + 1]);
        // The bytes 01 02 are 258 with the high byte first and 513 with the low byte first.
        counted = length == QLatin1String("word_hl") ? counted * 256 + next : next * 256 + counted;
    }
    // The field counts the bytes between itself and the checksum. A one-byte field at position 4
    // holding 3, with one checksum byte, gives 3 + 1 + 3 + 1 = 8.
    const qint64 n = at + field + counted + cs;
    if (n > kMaxFrame)
        return {};
    // The length is known here but the checksum cannot be computed: the start is not valid,
    // nothing would be covered, or the block ends too soon. The length is still reported. The
    // slices below depend on this test coming first.
    if (start < 1 || start > n - cs || n > frame.size())
        return {FrameCheckResult::Unknown, qsizetype(n), false};
    const bool ok = referenceChecksum(p.CRCType, frame.sliced(start - 1, n - cs - (start - 1)),
                                      frame.sliced(n - cs, cs));
    return {ok ? FrameCheckResult::Ok : FrameCheckResult::Damaged, qsizetype(n), false};
}

// Every match of the pattern (kAnyByte: any cell; otherwise a cell whose folded byte equals it)
// in the cells, by its first cell.
std::vector<qint64> referenceHits(const std::vector<short>& cells,
                                  const Analysis::CellPattern& pattern)
{
    // Only the literal bytes can fail to match.
    std::vector<qint64> literals;
    // Wildcards are left out beforehand, so a pattern of wildcards alone matches at each position
    // where it fits, empty cells included.
    for (size_t j = 0; j < pattern.bytes.size(); ++j) {
        if (pattern.bytes[j] != Analysis::CellPattern::kAnyByte)
            literals.push_back(qint64(j));
    }
    std::vector<qint64> out;
    const qint64 m = qint64(pattern.bytes.size());
    // The start moves on by one cell, so overlapping matches all count: "aa" is found at 0 and 1
    // in "aaa". Matches may also cross rows and blocks.
    for (qint64 s = 0; s + m <= qint64(cells.size()); ++s) {
        bool match = true;
        for (size_t k = 0; k < literals.size() && match; ++k) {
            const short cell = cells[size_t(s + literals[k])];
            // The test for an empty cell has to come first, as -1 is no index into the fold table.
            match = cell >= 0 && pattern.fold[size_t(cell)] == pattern.bytes[size_t(literals[k])];
        }
        if (match)
            out.push_back(s);
    }
    return out;
}

// The frames of the capture as the README tells the list finds them, block by block: a frame
// starts where the first protocol's start byte and a pair's addresses match (the pair first in
// the file, the reply reading for equal addresses), and the scan goes on after it.
QStringList referenceList(const ProtocolTable& table, const DefinitionAndCapture& in)
{
    QStringList out;
    qint64 row = 0;
    for (const QByteArray& block : in.blocks) {
        for (qsizetype at = 0; at < block.size();) {
            const QByteArrayView frame = QByteArrayView(block).sliced(at);
            // Without a match the scan moves on by a single byte.
            qsizetype next = at + 1;
            bool found = false;
            // Both loops stop at the first find. A protocol whose start byte fits but whose pairs
            // do not is passed over, and the next one gets its chance.
            for (qsizetype i = 0; i < table.size() && !found; ++i) {
                const ProtocolDefinition& p = table[i];
                // The address positions count from 1, so a position equal to the remaining size is
                // still the last byte.
                if (quint8(frame[0]) != p.StartByte || p.Sender > frame.size() ||
                    p.Receiver > frame.size())
                    continue;
                const quint8 a = quint8(frame[p.Sender - 1]);
                const quint8 b = quint8(frame[p.Receiver - 1]);
                for (qsizetype j = 0; j < p.pairs.size() && !found; ++j) {
                    const StationPair& q = p.pairs[j];
                    // The reply reading is tested on its own first, so a pair with two equal
                    // addresses is reported as reversed.
                    const bool reply = a == q.second && b == q.first;
                    if (!reply && !(a == q.first && b == q.second))
                        continue;
                    found = true;
                    // Without the extended information no length or check is worked out, and the
                    // default result is listed.
                    const Analysis::FrameExtent e =
                        p.ExtendedInfo ? referenceExtent(p, frame) : Analysis::FrameExtent{};
                    out << QStringLiteral("%1/%2/%3/%4/%5/%6/%7")
                               .arg(row + at / kBytesPerRow)
                               .arg(at % kBytesPerRow)
                               .arg(e.length)
                               .arg(int(e.check))
                               .arg(i)
                               .arg(j)
                               .arg(reply);
                    // A frame that takes the rest of the block ends its scan; one without a usable
                    // length is stepped over by its header. A length beyond the block ends the
                    // loop as well.
                    next = e.toBlockEnd ? block.size()
                                        : at + (e.length > 0 ? e.length : p.headerLength());
                }
            }
            at = next;
        }
        // Rounds up to whole rows, in step with the padding of cells(): 45 bytes give (45 + 39) /
        // 40 = 2.
        row += (block.size() + kBytesPerRow - 1) / kBytesPerRow;
    }
    return out;
}

// Turns a hit into an index into cells(). Byte columns begin at 2, so row 1, column 5 is cell 40 +
// 5 - 2 = 43.
qint64 cellOf(const SearchHit& hit)
{
    return hit.startRow * kBytesPerRow + hit.startColumn - 2;
}

} // namespace

QString AddrPairDefinitions(const QByteArray& input)
{
    QBuffer file;
    // The data has to be set before the buffer is opened, as QBuffer ignores setData() on an open
    // one.
    file.setData(input);
    file.open(QIODevice::ReadOnly);
    const ProtocolTable table = Analysis::LoadProtocolTable(file, QStringLiteral("AddrPair.def"));
    for (const ProtocolDefinition& protocol : table) {
        for (const StationPair& pair : protocol.pairs) {
            for (const bool reversed : {false, true}) {
                const QString pattern = Analysis::FrameHeaderPattern(protocol, pair, reversed);
                // The pattern is built from a loaded definition, so it has to be accepted in both
                // directions whatever the input was; a refusal means the loader let through values
                // that cannot be searched for.
                if (!Analysis::HexCellPattern(pattern))
                    return QStringLiteral("the header pattern %1 of %2 is no search pattern")
                        .arg(pattern, protocol.name);
            }
        }
    }
    // The input's first bytes as a view row under the cursor.
    const QByteArray bytes = input.left(kBytesPerRow);
    ViewRow row;
    row.setBlockRow(QStringLiteral("R-10:00:00.000"), bytes.size(), bytes.constData(),
                    int(bytes.size()));
    // All columns are tried, also those that hold no byte. The result is not compared.
    for (int column = 0; column < kViewColumns; ++column)
        (void)Analysis::DecodeAtCursor(table, row, column);
    return {};
}

QString SearchPattern(const QByteArray& input)
{
    // Two bytes choose a slice of the rest, which is captured as one block; the slice is
    // searched for as hex and as characters and must be found where it first occurs.
    const QByteArray captured = input.mid(2);
    // Some captured data means at least three input bytes, so the two choosing bytes read below
    // exist.
    if (captured.isEmpty())
        return {};
    CaptureFixture f;
    f.append(captured);
    const qsizetype start = uchar(input[0]) % captured.size();
    // One to 16 bytes, fewer where the capture ends first.
    const QByteArray slice = captured.mid(start, 1 + uchar(input[1]) % 16);
    // The slice may occur before the place it was cut from: "ab" cut at 2 from "abab" is first
    // found at 0, and that is the hit to expect.
    const qsizetype first = captured.indexOf(slice);
    // Three bytes from index 39 start at row 0, column 41 and end on row 41 / 40 = 1.
    const SearchHit expected{first / kBytesPerRow, int(2 + first % kBytesPerRow),
                             (first + slice.size() - 1) / kBytesPerRow};
    const HexFind hex = Analysis::FindHexPattern(f.store, 2, 0, Conv::BytesToHexText(slice));
    if (hex.result != FindResult::Found || !(hex.hit == expected))
        return QStringLiteral("the hex search missed the first occurrence");
    // Case has to matter here, as a folded search could stop at an earlier text that differs in
    // case.
    const auto chars = Analysis::FindCharPattern(f.store, 2, 0, Conv::BytesToText(slice), true);
    if (!chars || !(*chars == expected))
        return QStringLiteral("the character search missed the first occurrence");
    // The whole input as the user's pattern text.
    const QString text = Conv::BytesToText(input);
    (void)Analysis::FindHexPattern(f.store, 2, 0, text);
    (void)Analysis::FindCharPattern(f.store, 2, 0, text, false);
    return {};
}

QString FrameCheck(const QByteArray& input)
{
    const DefinitionAndCapture in(input);
    QBuffer file;
    file.setData(in.definition);
    file.open(QIODevice::ReadOnly);
    const ProtocolTable table = Analysis::LoadProtocolTable(file, QStringLiteral("AddrPair.def"));
    CaptureFixture f;
    in.capture(f);
    // Four protocols at most, since each is measured at every captured byte.
    for (const ProtocolDefinition& p : table.mid(0, 4)) {
        // Starts again for each protocol, because the blocks are walked from the first row each
        // time.
        qint64 row = 0;
        for (const QByteArray& block : in.blocks) {
            for (qsizetype i = 0; i < block.size(); ++i) {
                const Analysis::FrameExtent got = Analysis::MeasureFrameAt(
                    p, f.store, row + i / kBytesPerRow, int(2 + i % kBytesPerRow));
                // The reference sees only the rest of the same block, so this also checks that
                // measuring does not read on into the next block.
                if (!(got == referenceExtent(p, QByteArrayView(block).sliced(i))))
                    return QStringLiteral("the frame at byte %1 of a block at row %2 of %3 has "
                                          "length %4, check %5")
                        .arg(i)
                        .arg(row)
                        .arg(p.name)
                        .arg(got.length)
                        .arg(int(got.check));
            }
            row += (block.size() + kBytesPerRow - 1) / kBytesPerRow;
        }
    }
    // The frame list finds the same frames.
    const StoreRows rows(f.store);
    // Unlike the measuring above, the list works with the whole table, and so does its reference.
    Analysis::FrameList list(table, rows);
    list.scanAll();
    QStringList listed;
    for (const ListedFrame& frame : list.frames())
        listed << QStringLiteral("%1/%2/%3/%4/%5/%6/%7")
                      .arg(frame.row)
                      .arg(frame.column)
                      .arg(frame.length)
                      .arg(int(frame.check))
                      .arg(frame.protocol)
                      .arg(frame.pair)
                      .arg(frame.reversed);
    // Compares number and order as well: a missing, extra or moved frame shows up as a difference.
    if (listed != referenceList(table, in))
        return QStringLiteral("the frame list differs from the reference: %1")
            .arg(listed.join(u' '));
    return {};
}

QString CaptureSearch(const QByteArray& input)
{
    // The text: "h" and hex text, "a" (case sensitive) or "A" and characters.
    const DefinitionAndCapture in(input);
    const QString text = Conv::BytesToText(in.definition.mid(1));
    // An empty definition counts as hex, and so does any first character other than "a" and "A".
    // That character is always cut off the text.
    const char mode = in.definition.isEmpty() ? 'h' : in.definition[0];
    const auto pattern = mode == 'a'   ? Analysis::CharCellPattern(text, true)
                         : mode == 'A' ? Analysis::CharCellPattern(text, false)
                                       : Analysis::HexCellPattern(text);
    // A text that gives no pattern leaves nothing to compare.
    if (!pattern)
        return {};
    CaptureFixture f;
    in.capture(f);
    const std::vector<short> cells = in.cells();
    const std::vector<qint64> expected = referenceHits(cells, *pattern);
    // F3 from the start visits the matches in order (the first ones: each search walks from
    // its start).
    constexpr size_t kSearches = 64;
    std::vector<qint64> found;
    SearchStart start;
    StoreChunks rows(f.store);
    while (found.size() < kSearches) {
        const auto hit = Analysis::FindPattern(rows, *pattern, start);
        if (!hit)
            break;
        const qint64 cell = cellOf(*hit);
        // A hit's end row comes from its last cell: four bytes from cell 38 end at cell 41, on row
        // 1.
        if (hit->endRow != (cell + qint64(pattern->bytes.size()) - 1) / kBytesPerRow)
            return QStringLiteral("the hit at cell %1 ends on the wrong row").arg(cell);
        found.push_back(cell);
        // The reference counts overlapping matches, so the next search must start right after the
        // hit's first cell and not after its end.
        start = Analysis::NextSearchStart(hit->startRow, hit->startColumn);
    }
    // The expected matches are cut to the same limit as the searches, so a capture with more of
    // them is compared on its first 64.
    const std::vector<qint64> first(expected.begin(),
                                    expected.begin() + qMin(expected.size(), kSearches));
    if (found != first)
        return QStringLiteral("the search found %1 matches, the reference %2")
            .arg(found.size())
            .arg(first.size());
    // All matches of two patterns in one pass (the frame colouring), the second the first
    // without its first byte.
    std::vector<Analysis::CellPattern> two{*pattern, *pattern};
    // Both patterns keep the same fold table. The shorter one matches at least wherever the longer
    // does, one cell later, so hits of both are mixed within the pass.
    two[1].bytes.erase(two[1].bytes.begin());
    // A pattern of one byte leaves nothing for the second, which is then dropped.
    if (two[1].bytes.empty())
        two.pop_back();
    std::vector<std::vector<qint64>> each(two.size());
    // The index passed with a hit tells which pattern matched, so hits are sorted into separate
    // lists. Each list has to come out in ascending order to equal the reference.
    Analysis::ForEachMatch(rows, two,
                           [&](size_t k, const SearchHit& hit) { each[k].push_back(cellOf(hit)); });
    for (size_t k = 0; k < two.size(); ++k) {
        if (each[k] != referenceHits(cells, two[k]))
            return QStringLiteral("every match of pattern %1 differs from the reference").arg(k);
    }
    return {};
}

} // namespace Fuzz
