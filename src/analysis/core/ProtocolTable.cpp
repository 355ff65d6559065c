#include "analysis/core/ProtocolTable.h"

#include "base/core/Conversions.h"
#include "base/core/IniFile.h"
#include "capture/core/CaptureRow.h"
#include "capture/core/CaptureWindow.h"

// Qt
#include <QSet>

namespace Analysis {

namespace {

constexpr int kHeaderKeys = 4;
constexpr int kExtendedKeys = 5;

const IniFile::Entry* findEntry(const QList<IniFile::Entry>& entries, const QString& key)
{
    for (const IniFile::Entry& entry : entries) {
        if (entry.key.compare(key, Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

QString readText(const QList<IniFile::Entry>& entries, const QString& key,
                 const QString& defaultValue)
{
    const IniFile::Entry* entry = findEntry(entries, key);
    return entry ? entry->value : defaultValue;
}

qint64 readInteger(const QList<IniFile::Entry>& entries, const QString& key, qint64 defaultValue)
{
    const IniFile::Entry* entry = findEntry(entries, key);
    return entry ? DefinitionInteger(entry->value, defaultValue) : defaultValue;
}

// The two address bytes of a pair key; nothing when the key does not give two bytes.
std::optional<std::pair<quint8, quint8>> pairAddresses(const QString& key, bool hexFormat)
{
    QByteArray bytes;
    if (hexFormat) {
        bytes = Conv::HexTextToBytes(key, false);
    } else if (key.size() >= 2) {
        bytes = Conv::TextToBytes(key.left(2));
        // A character outside Windows-1250 comes back as '?'.
        for (int i = 0; i < 2; ++i) {
            if (bytes[i] == '?' && key[i] != u'?')
                return std::nullopt;
        }
    }
    if (bytes.size() < 2)
        return std::nullopt;
    return std::pair{quint8(bytes[0]), quint8(bytes[1])};
}

std::optional<ProtocolDefinition> readSection(const IniFile::SectionEntries& section)
{
    const QList<IniFile::Entry>& entries = section.entries;
    ProtocolDefinition p;
    p.name = section.name;
    const qint64 sender = readInteger(entries, QStringLiteral("Sender"), 1);
    const qint64 receiver = readInteger(entries, QStringLiteral("Receiver"), 1);
    if (sender < 1 || sender > 255 || receiver < 1 || receiver > 255)
        return std::nullopt;
    p.Sender = quint8(sender);
    p.Receiver = quint8(receiver);
    const QByteArray start = Conv::HexTextToBytes(
        readText(entries, QStringLiteral("StartByte"), QStringLiteral("00")), false);
    if (start.isEmpty())
        return std::nullopt;
    p.StartByte = quint8(start[0]);
    const bool hexFormat =
        Conv::CzechUpperCase(readText(entries, QStringLiteral("Format"), QStringLiteral("Hex"))) ==
        QLatin1String("HEX");
    qsizetype header = kHeaderKeys;
    p.ExtendedInfo = readInteger(entries, QStringLiteral("ExtendedInfo"), 0) != 0;
    if (p.ExtendedInfo) {
        p.LenghtType = readText(entries, QStringLiteral("LenghtType"), p.LenghtType);
        p.LenghtPos = qint32(readInteger(entries, QStringLiteral("LenghtPos"), p.LenghtPos));
        p.CRCType = readText(entries, QStringLiteral("CRCType"), p.CRCType);
        p.CRCStart = qint32(readInteger(entries, QStringLiteral("CRCStart"), p.CRCStart));
        header += kExtendedKeys;
    }
    for (qsizetype i = header; i < entries.size(); ++i) {
        const auto addresses = pairAddresses(entries[i].key, hexFormat);
        if (!addresses)
            continue;
        const QStringList names = SplitCommaText(entries[i].value);
        if (names.size() < 2)
            continue;
        p.pairs.append(StationPair{addresses->first, addresses->second, names[0], names[1]});
    }
    return p;
}

// The byte of a hex view cell; -1 for an empty or unreadable cell.
int cellByte(const ViewRow& row, int column)
{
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
    const qint64 result =
        text.startsWith(u'$') ? text.mid(1).toLongLong(&ok, 16) : text.toLongLong(&ok, 10);
    return ok ? result : defaultValue;
}

QStringList SplitCommaText(const QString& text)
{
    QStringList items;
    const qsizetype n = text.size();
    const auto blank = [&](qsizetype i) { return i < n && text[i] <= u' '; };
    qsizetype i = 0;
    while (blank(i))
        ++i;
    while (i < n) {
        QString item;
        if (text[i] == u'"') {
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
        if (i < n && text[i] == u',') {
            if (i + 1 == n)
                items.append(QString());
            do
                ++i;
            while (blank(i));
        }
    }
    return items;
}

ProtocolTable LoadProtocolTable(const QString& path)
{
    // Users write AddrPair.def in their own editor: valid UTF-8 is taken as such.
    return LoadProtocolTable(IniFile(path, IniFile::Utf8::WhenValid));
}

ProtocolTable LoadProtocolTable(const IniFile& file)
{
    ProtocolTable table;
    QSet<QString> names;
    for (const IniFile::SectionEntries& section : file.allSections()) {
        const QString key = section.name.toCaseFolded();
        if (names.contains(key))
            continue;
        names.insert(key);
        if (auto protocol = readSection(section))
            table.append(std::move(*protocol));
    }
    return table;
}

std::optional<FrameAtCursor> DecodeAtCursor(const ProtocolTable& table, const ViewRow& row,
                                            int column)
{
    const int start = cellByte(row, column);
    if (start < 0)
        return std::nullopt;
    for (const ProtocolDefinition& p : table) {
        if (start != p.StartByte)
            continue;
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

} // namespace Analysis
