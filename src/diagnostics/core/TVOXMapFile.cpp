#include "diagnostics/core/TVOXMapFile.h"

#include "base/core/Errors.h"

// Qt
#include <QFile>

namespace {

const QString kUnknown = QStringLiteral("<Unknown>");
const QLatin1String kCodeSegment("0001");

// Hex digits at columns first..first+count-1 (counted from 1).
bool hexAt(const QString& line, int first, int count, quint64& value)
{
    bool ok = false;
    value = line.mid(first - 1, count).trimmed().toULongLong(&ok, 16);
    return ok && line.size() >= first - 1 + count;
}

// Index of the first line at or after from that begins with the heading; -1 when none.
qsizetype findHeading(const QStringList& lines, const QString& heading, qsizetype from)
{
    for (qsizetype i = std::max<qsizetype>(from, 0); i < lines.size(); ++i) {
        if (lines.at(i).startsWith(heading))
            return i;
    }
    return -1;
}

// "Line numbers for Module(File.pas) segment .text" -> "Module".
QString lineHeadingModule(const QString& line)
{
    static const QString heading = QStringLiteral("Line numbers for ");
    const QString rest = line.mid(heading.size());
    const qsizetype paren = rest.indexOf(QLatin1Char('('));
    return (paren < 0 ? rest : rest.left(paren)).trimmed();
}

// Name of the entry with exactly the offset, or of the one before the first greater offset.
template <typename Entry, typename Name>
QString nearestBelow(const QList<Entry>& entries, quint64 offset, Name name)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i).offset == offset)
            return name(entries.at(i));
        if (entries.at(i).offset > offset)
            return i > 0 ? name(entries.at(i - 1)) : kUnknown;
    }
    return kUnknown;
}

// One row of line-number entries, up to the first one that does not read.
template <typename Entry> void readLineEntries(const QString& row, QList<Entry>& entries)
{
    for (qsizetype e = 0; e < row.size(); e += 20) {
        const QString entry = row.mid(e, 20);
        if (entry.trimmed().isEmpty())
            return;
        Entry le;
        le.line = QString(entry.left(6)).remove(QLatin1Char(' '));
        if (!hexAt(entry, 13, 8, le.offset) || le.line.isEmpty())
            return;
        entries.append(le);
    }
}

} // namespace

TVOXMapFile::TVOXMapFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.exists() || !f.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    try {
        load(QString::fromLatin1(f.readAll()).split(QLatin1Char('\n')), fileName);
    } catch (const SerScopeError&) {
        *this = TVOXMapFile();
    }
}

void TVOXMapFile::load(const QStringList& rawLines, const QString& fileName)
{
    QStringList lines;
    for (const QString& l : rawLines)
        lines.append(QString(l).remove(QLatin1Char('\r')));
    const qsizetype segments = findHeading(lines, QStringLiteral("Detailed map of segments"), 0);
    const qsizetype byName =
        findHeading(lines, QStringLiteral("  Address             Publics by Name"), segments + 1);
    const qsizetype byValue =
        findHeading(lines, QStringLiteral("  Address             Publics by Value"),
                    (byName >= 0 ? byName : segments) + 1);
    const qsizetype lineNumbers =
        findHeading(lines, QStringLiteral("Line numbers for "), byValue + 1);
    if (segments < 0 || byValue < 0 || lineNumbers < 0)
        throw SerScopeError(QStringLiteral("Chybný MAP soubor: %1.").arg(fileName));

    m_segments.clear();
    m_publics.clear();
    m_lines.clear();
    // Segment lines: " 0001:00000000 0000A3C4 C=CODE S=.text G=(none) M=System ACBP=A9".
    for (qsizetype i = segments + 1; i < (byName >= 0 ? byName : byValue); ++i) {
        const QString& line = lines.at(i);
        Segment s;
        const qsizetype m = line.indexOf(QLatin1String("M="));
        const qsizetype acbp = line.indexOf(QLatin1String("ACBP="), m);
        if (line.mid(1, 4) != kCodeSegment || !hexAt(line, 7, 8, s.start) ||
            !hexAt(line, 16, 8, s.length) || m < 0 || acbp < 0)
            continue;
        s.module = line.mid(m + 2, acbp - m - 2).trimmed();
        m_segments.append(s);
    }
    // Publics by value: " 0001:00000010       System.TObject.Create".
    for (qsizetype i = byValue + 1; i < lineNumbers; ++i) {
        const QString& line = lines.at(i);
        Public p;
        if (line.mid(1, 4) != kCodeSegment || !hexAt(line, 7, 8, p.offset))
            continue;
        p.name = line.mid(21).trimmed();
        m_publics.append(p);
    }
    // Line numbers: a heading per module, then, two lines below it, rows of four entries of
    // 20 characters: the line number in columns 1-6, the offset in columns 13-20. A block
    // ends at a blank line or at the next heading, so every line is read once.
    const QString lineHeading = QStringLiteral("Line numbers for ");
    for (qsizetype h = lineNumbers; h >= 0;) {
        QList<LineEntry>& entries = m_lines[lineHeadingModule(lines.at(h))];
        const bool firstBlock = entries.isEmpty(); // the first block of a module counts
        qsizetype r = h + 2;
        for (; r < lines.size() && !lines.at(r).trimmed().isEmpty() &&
               !lines.at(r).startsWith(lineHeading);
             ++r) {
            if (firstBlock)
                readLineEntries(lines.at(r), entries);
        }
        h = findHeading(lines, lineHeading, h + 1); // passes the rows just read once more
    }
    m_loaded = true;
}

QString TVOXMapFile::moduleAt(quint64 offset) const
{
    for (const Segment& s : m_segments) {
        if (offset >= s.start && offset < s.start + s.length)
            return s.module;
    }
    return kUnknown;
}

QString TVOXMapFile::symbolAt(quint64 offset) const
{
    return nearestBelow(m_publics, offset, [](const Public& p) { return p.name; });
}

QString TVOXMapFile::lineAt(const QString& module, quint64 offset) const
{
    const auto it = m_lines.constFind(module);
    if (it == m_lines.constEnd())
        return kUnknown;
    return nearestBelow(*it, offset, [](const LineEntry& e) { return e.line; });
}
