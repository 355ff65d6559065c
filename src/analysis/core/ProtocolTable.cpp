/*
 * Reads protocol definitions from an INI-like text and uses them to recognise or describe frame
 * headers. While loading, TextPieces picks the encoding and supplies decoded pieces,
 * LoadProtocolTable joins them into lines, and DefinitionReader turns the lines into protocols
 * with their station pairs. Keys may come in any order, so entries whose meaning depends on a
 * later key are held back until it is known or the section ends. DecodeAtCursor and
 * FrameHeaderPattern then use the finished table, counting the address positions from 1 at the
 * start byte.
 */
#include "analysis/core/ProtocolTable.h"

#include "base/core/Conversions.h"
#include "base/core/Log.h"
#include "capture/core/CaptureRow.h"
#include "capture/core/CaptureWindow.h"

// Qt
#include <QDir>
#include <QFile>
#include <QSet>
#include <QStringDecoder>
// std
#include <array>
#include <limits>
#include <vector>

namespace Analysis {

namespace {

// The keys read by name; the first four (nine with ExtendedInfo) keys of a section are its
// header by position, whatever their names. "Decode" is never a station pair.
enum HeaderKey
{
    kSender,
    kReceiver,
    kStartByte,
    kFormat,
    kExtendedInfo,
    kLenghtType,
    kLenghtPos,
    kCRCType,
    kCRCStart,
    kDecode,
    kHeaderKeyCount
};
// In the order of HeaderKey, since headerKey returns the index. Keys in the file are matched
// against exactly these spellings, apart from case.
constexpr std::array<const char*, kHeaderKeyCount> kHeaderNames = {
    "Sender",     "Receiver",  "StartByte", "Format",   "ExtendedInfo",
    "LenghtType", "LenghtPos", "CRCType",   "CRCStart", "Decode"};
constexpr qsizetype kHeaderKeys = 4;
constexpr qsizetype kExtendedHeaderKeys = 9;

int headerKey(QStringView key)
{
    for (int k = 0; k < kHeaderKeyCount; ++k) {
        if (key.compare(QLatin1String(kHeaderNames[size_t(k)]), Qt::CaseInsensitive) == 0)
            return k;
    }
    return -1;
}

// A 32-bit integer key; outside that range the default.
qint32 readInt32(const QString& value, qint32 defaultValue)
{
    // Parsed as 64 bits first, so 3000000000 is seen to be too large and gives the default instead
    // of wrapping to a negative number.
    const qint64 v = DefinitionInteger(value, defaultValue);
    return v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max()
               ? defaultValue
               : qint32(v);
}

// A value enclosed whole in double or single quotes loses them (the INI rules).
QString iniValue(QStringView text)
{
    const QStringView value = text.trimmed();
    // The size test keeps a lone quote as it is. Blanks inside the quotes survive, as trimming is
    // done before.
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == u'"' || value.front() == u'\''))
        return value.mid(1, value.size() - 2).toString();
    return value.toString();
}

// The two address bytes of a pair key (its first five characters are enough to tell); nothing
// when the key does not give exactly two bytes.
std::optional<std::pair<quint8, quint8>> pairAddresses(const QString& key, bool hexFormat)
{
    QByteArray bytes;
    // In hex format the key must have exactly four digits: "1020" gives 0x10 and 0x20. In text
    // format the first two characters are the addresses and the rest is ignored: "AB1" gives 65
    // and 66.
    if (hexFormat) {
        if (key.size() == 4)
            bytes = Conv::HexTextToBytes(key, false);
    } else if (key.size() >= 2) {
        bytes = Conv::TextToBytes(key.left(2));
        // A character outside Windows-1250 comes back as '?'.
        for (int i = 0; i < 2; ++i) {
            if (bytes[i] == '?' && key[i] != u'?')
                return std::nullopt;
        }
    }
    // Also catches keys of the wrong length, for which bytes was never filled.
    if (bytes.size() != 2)
        return std::nullopt;
    return std::pair{quint8(bytes[0]), quint8(bytes[1])};
}

// Builds the table from the file's lines, keeping only what the table keeps: the entries of a
// section are reduced to its header values and its station pairs as they are read.
class DefinitionReader
{
public:
    explicit DefinitionReader(QString fileName) : m_fileName(std::move(fileName)) {}

    // One line without its line end.
    void line(QStringView text)
    {
        const QStringView trimmed = text.trimmed();
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            // A heading is what ends the section before it, so that section must join the table
            // before beginSection clears its state.
            endSection();
            beginSection(trimmed.mid(1, trimmed.size() - 2).trimmed());
            return;
        }
        const qsizetype eq = text.indexOf(u'=');
        const QStringView key = eq > 0 ? text.left(eq).trimmed() : QStringView();
        // Lines before the first heading, comments and lines without a key are dropped here and
        // take no position, so they do not shift the header keys.
        if (m_inSection && !key.isEmpty() && !trimmed.startsWith(u';'))
            entry(key, iniValue(text.mid(eq + 1)));
    }

    ProtocolTable finish()
    {
        // The last section has no heading after it to end it. The table is moved out afterwards,
        // so the reader is used up.
        endSection();
        if (m_cut > 0)
            Diag::Log(LogKind::Error,
                      QStringLiteral("%1: názvů protokolů a stanic delších než %2 znaků: %3, "
                                     "zkráceny na %2 znaků.")
                          .arg(QDir::toNativeSeparators(m_fileName))
                          .arg(kMaxNameLength)
                          .arg(m_cut));
        return std::move(m_table);
    }

private:
    // An entry that may be a station pair. The position counts the section's keys from 0 and is
    // kept because ExtendedInfo can still turn the entry into a header key. Five characters of the
    // key suffice to tell a four-digit hex key from a longer one.
    struct Candidate
    {
        qsizetype position;
        QString key; // its first five characters
        StationPair pair;
        int cut; // names cut
    };

    void beginSection(QStringView name)
    {
        m_inSection = true;
        m_p = ProtocolDefinition{};
        int cut = 0;
        m_p.name = bounded(name.toString(), cut);
        m_position = 0;
        m_seen.fill(false);
        m_hexFormat.reset();
        m_extended.reset();
        m_candidates.clear();
        m_pairs.clear();
        // Names are compared after cutting and without case, so long names that differ only past
        // the limit count as the same. The first section keeps the name even if its header proves
        // invalid.
        const QString folded = m_p.name.toCaseFolded();
        m_skip = m_names.contains(folded);
        m_names.insert(folded);
        // Held apart from m_cut, so that a section that never joins the table adds nothing to the
        // logged count.
        m_nameCut = cut;
    }

    void entry(QStringView key, const QString& value)
    {
        const qsizetype position = m_position++;
        if (m_skip)
            return;
        const int k = headerKey(key);
        // A header key counts by name wherever it stands in the section, but only the first time.
        if (k >= 0 && !m_seen[size_t(k)]) {
            m_seen[size_t(k)] = true;
            header(k, value);
        }
        // header() has already run for this key, so an ExtendedInfo at position 4 widens the limit
        // to nine for itself. Without it, keys at positions 4 to 8 go on as possible pairs, and
        // endSection removes them if ExtendedInfo comes later.
        const qsizetype headerKeys = m_extended.value_or(false) ? kExtendedHeaderKeys : kHeaderKeys;
        // m_skip is tested again because header() may just have found an invalid value.
        if (m_skip || position < headerKeys || k == kDecode)
            return;
        const QStringList names = SplitCommaText(value, 2);
        if (names.size() < 2)
            return;
        Candidate c{position, key.left(5).toString(), {}, 0};
        c.pair.firstName = bounded(names[0], c.cut);
        c.pair.secondName = bounded(names[1], c.cut);
        // The same key means different bytes in the two formats: "4142" is 0x41 and 0x42 in hex
        // but 0x34 and 0x31, the characters "4" and "1", as text.
        if (m_hexFormat)
            resolve(c);
        else
            m_candidates.push_back(std::move(c)); // until the format is known
    }

    void header(int k, const QString& value)
    {
        switch (k) {
        case kSender:
        case kReceiver: {
            // Positions count from 1 at the start byte. Text that is no number gives 1, while a
            // number outside 1 to 255 drops the section, so the narrowed value stored below is
            // then never used.
            const qint64 v = DefinitionInteger(value, 1);
            if (v < 1 || v > 255)
                m_skip = true;
            (k == kSender ? m_p.Sender : m_p.Receiver) = quint8(v);
            break;
        }
        case kStartByte: {
            // Just the first byte is used; a value that gives no byte drops the section.
            const QByteArray start = Conv::HexTextToBytes(value, false);
            if (start.isEmpty())
                m_skip = true;
            else
                m_p.StartByte = quint8(start[0]);
            break;
        }
        case kFormat:
            // Any value other than "Hex", in whatever case, selects the text format; only a
            // missing key means hex. It must be set before the waiting candidates are resolved,
            // since resolve reads it.
            m_hexFormat = value.size() == 3 && Conv::CzechUpperCase(value) == QLatin1String("HEX");
            for (Candidate& c : m_candidates)
                resolve(c);
            m_candidates.clear();
            break;
        case kExtendedInfo:
            m_extended = DefinitionInteger(value, 0) != 0;
            break;
        case kLenghtType:
            m_p.LenghtType = typeName(value);
            break;
        case kLenghtPos:
            // An unreadable number leaves the default that m_p was created with.
            m_p.LenghtPos = readInt32(value, m_p.LenghtPos);
            break;
        case kCRCType:
            m_p.CRCType = typeName(value);
            break;
        case kCRCStart:
            m_p.CRCStart = readInt32(value, m_p.CRCStart);
            break;
        case kDecode:
            m_p.Decode = value.compare(QLatin1String("ModbusRTU"), Qt::CaseInsensitive) == 0
                             ? FrameDecoder::ModbusRtu
                             : FrameDecoder::None;
            break;
        }
    }

    // The section's keys are all read: a valid section joins the table.
    void endSection()
    {
        if (!m_inSection || m_skip)
            return;
        m_inSection = false;
        const bool hexFormat = m_hexFormat.value_or(true); // "Format" defaults to "Hex"
        // Set even when the key was missing, because resolve dereferences it. If Format was read,
        // no candidates are left by now.
        m_hexFormat = hexFormat;
        for (Candidate& c : m_candidates)
            resolve(c);
        const bool extended = m_extended.value_or(false);
        const ProtocolDefinition defaults;
        m_p.ExtendedInfo = extended;
        // Extended keys found in a section without ExtendedInfo have been stored by header(), so
        // they are put back to the defaults.
        if (!extended) {
            m_p.LenghtType = defaults.LenghtType;
            m_p.LenghtPos = defaults.LenghtPos;
            m_p.CRCType = defaults.CRCType;
            m_p.CRCStart = defaults.CRCStart;
        }
        m_cut += m_nameCut;
        // Pairs stay in file order, which matters to DecodeAtCursor, where the first match wins.
        for (Candidate& c : m_pairs) {
            // Keys in the extended header's places became header keys when ExtendedInfo
            // turned out true after them.
            if (extended && c.position < kExtendedHeaderKeys)
                continue;
            m_cut += c.cut;
            m_p.pairs.append(std::move(c.pair));
        }
        m_table.append(std::move(m_p));
        m_pairs.clear();
    }

    void resolve(Candidate& c)
    {
        // Must not be called before m_hexFormat has a value. A key that gives no two addresses is
        // dropped silently.
        const auto addresses = pairAddresses(c.key, *m_hexFormat);
        if (!addresses)
            return;
        c.pair.first = addresses->first;
        c.pair.second = addresses->second;
        m_pairs.push_back(std::move(c));
    }

    QString bounded(QString name, int& cut) const
    {
        if (name.size() > kMaxNameLength) {
            name.truncate(kMaxNameLength);
            ++cut;
        }
        return name;
    }

    // LenghtType and CRCType: compared whole, so a cut value names no type.
    static QString typeName(const QString& value) { return value.trimmed().left(kMaxNameLength); }

    QString m_fileName;
    ProtocolTable m_table;
    QSet<QString> m_names; // case-folded, as cut
    bool m_inSection = false;
    bool m_skip = false; // a repeated name or an invalid header
    ProtocolDefinition m_p;
    qsizetype m_position = 0;
    std::array<bool, kHeaderKeyCount> m_seen{};
    std::optional<bool> m_hexFormat;
    std::optional<bool> m_extended;
    std::vector<Candidate> m_candidates; // read before the section's "Format"
    std::vector<Candidate> m_pairs;
    int m_nameCut = 0;
    qint64 m_cut = 0;
};

// The file's text in pieces, decoded as IniFile reads side files written by hand: UTF-16 with
// a byte-order mark or an ASCII first character, UTF-8 with a byte-order mark or when the whole
// file is valid UTF-8, Windows-1250 otherwise.
class TextPieces
{
public:
    static constexpr qint64 kPiece = 1 << 16;

    explicit TextPieces(QIODevice& in) : m_in(in)
    {
        // peek leaves the bytes in the device for the later reads. Without a mark, exactly one
        // zero among the first two bytes shows UTF-16: "[" is then stored as 5B 00.
        const QByteArray head = in.peek(3);
        if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF") ||
            (head.size() >= 2 && (head[0] == 0) != (head[1] == 0))) {
            m_decoder = QStringDecoder(head.startsWith("\xFE\xFF") ? QStringDecoder::Utf16BE
                                                                   : QStringDecoder::Utf16LE);
        } else if (head.startsWith("\xEF\xBB\xBF") || validUtf8()) {
            m_decoder = QStringDecoder(QStringDecoder::Utf8);
        }
    }

    // The next piece; empty at the end.
    QString next()
    {
        const QByteArray bytes = m_in.read(kPiece);
        if (bytes.isEmpty())
            return {};
        // The decoder keeps its state between calls, so a character split across two pieces is put
        // together. Windows-1250 has one byte per character and needs no state.
        return m_decoder.isValid() ? m_decoder.decode(bytes) : Conv::BytesToText(bytes);
    }

private:
    // Reads the whole file once and goes back to its start.
    bool validUtf8()
    {
        // The position is restored after the test, so the device must be able to seek. The decoded
        // text is thrown away, as only the decoder's error state matters.
        const qint64 start = m_in.pos();
        QStringDecoder utf8(QStringDecoder::Utf8);
        for (QByteArray bytes = m_in.read(kPiece); !bytes.isEmpty(); bytes = m_in.read(kPiece))
            [[maybe_unused]] const QString text = utf8.decode(bytes);
        m_in.seek(start);
        return !utf8.hasError();
    }

    QIODevice& m_in;
    QStringDecoder m_decoder; // invalid for Windows-1250
};

// The byte of a hex view cell; -1 for an empty or unreadable cell.
int cellByte(const ViewRow& row, int column)
{
    // Callers pass computed columns that may lie past the row's end, and this check turns those
    // into -1.
    if (column < 2 || column >= kViewColumns)
        return -1;
    const QByteArray bytes = Conv::HexTextToBytes(row.hex[size_t(column)], false);
    return bytes.size() == 1 ? int(quint8(bytes[0])) : -1;
}

} // namespace

qint64 DefinitionInteger(const QString& value, qint64 defaultValue)
{
    const QString text = value.trimmed();
    bool ok = false;
    // "$1F" gives 31 and " 12 " gives 12. Empty text, trailing characters as in "12x" or a number
    // beyond 64 bits give the default.
    const qint64 result =
        text.startsWith(u'$') ? text.mid(1).toLongLong(&ok, 16) : text.toLongLong(&ok, 10);
    return ok ? result : defaultValue;
}

QStringList SplitCommaText(const QString& text, qsizetype maxItems)
{
    // Items are separated by blanks or a comma, and every character up to the space counts as
    // blank. The text a b,"c, d" gives three items: a, b and c, d. A negative maxItems means no
    // limit.
    QStringList items;
    const qsizetype n = text.size();
    const auto blank = [&](qsizetype i) { return i < n && text[i] <= u' '; };
    qsizetype i = 0;
    while (blank(i))
        ++i;
    while (i < n && (maxItems < 0 || items.size() < maxItems)) {
        QString item;
        if (text[i] == u'"') {
            // Inside quotes a doubled quote stands for one, so "x""y" becomes x"y. A missing end
            // quote lets the item run to the end of the text.
            for (++i; i < n; ++i) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        item += u'"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i];
            }
        } else {
            const qsizetype begin = i;
            while (i < n && text[i] > u' ' && text[i] != u',')
                ++i;
            item = text.mid(begin, i - begin);
        }
        items.append(item);
        while (blank(i))
            ++i;
        // One comma is consumed per pass, so a,,b gives an empty item in the middle. A comma at
        // the very end adds an empty item here, because the outer loop will not run again.
        if (i < n && text[i] == u',') {
            if (i + 1 == n)
                items.append(QString());
            do
                ++i;
            while (blank(i));
        }
    }
    // The final comma can add one item too many: "a," with a limit of 1 has two items at this
    // point.
    if (maxItems >= 0 && items.size() > maxItems)
        items.resize(maxItems);
    return items;
}

ProtocolTable LoadProtocolTable(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened looks to the caller like one without definitions.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return LoadProtocolTable(file, path);
}

ProtocolTable LoadProtocolTable(QIODevice& in, const QString& fileName)
{
    // The device must be open for reading and able to seek. The name serves only for the log
    // message about cut names.
    DefinitionReader reader(fileName);
    TextPieces pieces(in);
    QString line;
    bool first = true;
    bool afterCr = false; // the previous piece ended with CR: a LF beginning this one ends nothing
    for (QString piece = pieces.next(); !piece.isEmpty(); piece = pieces.next()) {
        qsizetype from = 0;
        if (afterCr && piece.front() == u'\n')
            from = 1;
        afterCr = false;
        for (qsizetype i = from; i < piece.size(); ++i) {
            const QChar c = piece[i];
            if (c != u'\r' && c != u'\n')
                continue;
            // line may already hold the beginning of this line from the piece before.
            line += QStringView(piece).sliced(from, i - from);
            // A byte-order mark left in the text would stand before the "[" of the first heading
            // and keep it from being recognised.
            if (first && line.startsWith(QChar(0xFEFF)))
                line.remove(0, 1);
            first = false;
            reader.line(line);
            line.clear();
            if (c == u'\r') {
                // Skips the LF of a CR LF pair, which would otherwise end a second, empty line. If
                // the CR is the last character, the check moves to the next piece.
                if (i + 1 < piece.size() && piece[i + 1] == u'\n')
                    ++i;
                else if (i + 1 == piece.size())
                    afterCr = true;
            }
            from = i + 1;
        }
        line += QStringView(piece).sliced(from);
    }
    if (first && line.startsWith(QChar(0xFEFF)))
        line.remove(0, 1);
    // The last line may have no line end. After a final line end this passes an empty line, which
    // the reader ignores.
    reader.line(line);
    return reader.finish();
}

std::optional<FrameAtCursor> DecodeAtCursor(const ProtocolTable& table, const ViewRow& row,
                                            int column)
{
    const int start = cellByte(row, column);
    if (start < 0)
        return std::nullopt;
    // Protocols can share a start byte, so one whose cells or pairs do not fit only passes the
    // search on to the next. The result points into the table, which must stay unchanged while it
    // is used.
    for (const ProtocolDefinition& p : table) {
        if (start != p.StartByte)
            continue;
        // With the cursor in column 5 and Sender 2 the address is read from column 6. A header is
        // not followed into the next row: a position past the end gives -1.
        const int a = cellByte(row, column + p.Sender - 1);
        const int b = cellByte(row, column + p.Receiver - 1);
        if (a < 0 || b < 0)
            continue;
        for (const StationPair& q : p.pairs) {
            // With equal addresses both directions match; the reply reading wins.
            if (a == q.second && b == q.first)
                return FrameAtCursor{&p, q.secondName, q.firstName};
            if (a == q.first && b == q.second)
                return FrameAtCursor{&p, q.firstName, q.secondName};
        }
    }
    return std::nullopt;
}

QString FrameHeaderPattern(const ProtocolDefinition& protocol, const StationPair& pair,
                           bool reversed)
{
    QString pattern = Conv::BytesToHexText(QByteArray(1, char(protocol.StartByte))) +
                      QStringLiteral("??").repeated(protocol.headerLength() - 1);
    const quint8 a = reversed ? pair.second : pair.first;
    const quint8 b = reversed ? pair.first : pair.second;
    pattern.replace(2 * (protocol.Sender - 1), 2, Conv::BytesToHexText(QByteArray(1, char(a))));
    pattern.replace(2 * (protocol.Receiver - 1), 2, Conv::BytesToHexText(QByteArray(1, char(b))));
    return pattern;
}

QString FrameHeaderPattern(const ProtocolTable& table, qsizetype protocolIndex, qsizetype pairIndex,
                           bool reversed)
{
    // An index out of range, -1 included, gives an empty pattern.
    if (protocolIndex < 0 || protocolIndex >= table.size())
        return {};
    const ProtocolDefinition& protocol = table[protocolIndex];
    if (pairIndex < 0 || pairIndex >= protocol.pairs.size())
        return {};
    return FrameHeaderPattern(protocol, protocol.pairs[pairIndex], reversed);
}

} // namespace Analysis
