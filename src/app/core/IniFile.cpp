/*
 * Parses an INI file into an ordered list of sections and lines, answers lookups from memory and
 * writes the whole list back after a change. Section 0 is a nameless holder for lines before the
 * first header, so searches, listings and erasing start at index 1. Lookups take the first match
 * when a name is repeated. Writes and deletions that alter something end in changed(), which saves
 * at once or, inside a batch, leaves the saving to endBatch.
 */
#include "app/core/IniFile.h"

#include "capture/core/Conversions.h"

// Qt
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Removes outer blanks, then one pair of quotes, so blanks inside the quotes survive. The size
// check keeps a lone quote character from counting as both the opening and the closing one.
QString decodeValue(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        return value.mid(1, value.size() - 2);
    return value;
}

// Adds quotes only where decodeValue would otherwise alter the value on the next load. A value
// that is itself quoted gets a second pair: "x" is written as ""x"", and decoding strips the outer
// pair and gives "x" again.
QString encodeValue(const QString& value)
{
    const bool needsQuotes =
        !value.isEmpty() && (value.front().isSpace() || value.back().isSpace() ||
                             (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"')));
    return needsQuotes ? u'"' + value + u'"' : value;
}

} // namespace

IniFile::IniFile(const QString& path) : m_path(path)
{
    reload();
}

void IniFile::reload()
{
    m_sections.clear();
    // The nameless section must exist before parsing, because entries are appended to the last
    // section, and it also stays when the file can't be opened.
    m_sections.append(Section{});
    m_utf8 = false;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    QString text;
    // Pure ASCII text doesn't reveal the encoding, so m_utf8 stays false for it and a later save
    // goes through Conv::TextToBytes.
    bool hasHigh = false;
    for (const char c : bytes) {
        if (uchar(c) >= 0x80) {
            hasHigh = true;
            break;
        }
    }
    if (hasHigh) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        text = utf8.decode(bytes);
        m_utf8 = !utf8.hasError();
    }
    // Also reached after a failed UTF-8 decoding, whose partial text is replaced here.
    if (!m_utf8)
        text = Conv::BytesToText(bytes);

    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            m_sections.append(Section{trimmed.mid(1, trimmed.size() - 2).trimmed(), {}});
            continue;
        }
        // The first '=' splits the line, so a=b=c gives key a and value b=c. A line with nothing
        // before the '=' is kept raw, like a comment.
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && !trimmed.startsWith(u';') && !line.left(eq).trimmed().isEmpty())
            m_sections.back().lines.append(
                Line{line.left(eq).trimmed(), decodeValue(line.mid(eq + 1))});
        else if (!trimmed.isEmpty())
            m_sections.back().lines.append(Line{QString(), line});
    }
}

// The pointer refers into m_sections, so it must not be kept across adding or removing a section.
IniFile::Section* IniFile::findSection(const QString& name)
{
    for (qsizetype i = 1; i < m_sections.size(); ++i) {
        if (sameName(m_sections[i].name, name))
            return &m_sections[i];
    }
    return nullptr;
}

const IniFile::Section* IniFile::findSection(const QString& name) const
{
    return const_cast<IniFile*>(this)->findSection(name);
}

const IniFile::Line* IniFile::findLine(const QString& section, const QString& key) const
{
    const Section* s = findSection(section);
    // Kept raw lines have an empty key, so an empty key is refused rather than matched against
    // them.
    if (!s || key.isEmpty())
        return nullptr;
    for (const Line& line : s->lines) {
        if (!line.key.isEmpty() && sameName(line.key, key))
            return &line;
    }
    return nullptr;
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const
{
    const Line* line = findLine(section, key);
    return line ? line->value : defaultValue;
}

qint64 IniFile::readInteger(const QString& section, const QString& key, qint64 defaultValue) const
{
    const Line* line = findLine(section, key);
    if (!line)
        return defaultValue;
    bool ok = false;
    const qint64 value = line->value.trimmed().toLongLong(&ok);
    // The whole text must be a number: 12abc gives the default, not 12.
    return ok ? value : defaultValue;
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    // Words such as true are not numbers and therefore give the default, while 2 or -1 count as
    // true.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    Section* s = findSection(section);
    if (!s) {
        m_sections.append(Section{section, {}});
        s = &m_sections.back();
    }
    for (Line& line : s->lines) {
        if (!line.key.isEmpty() && sameName(line.key, key)) {
            // An equal value, compared with letter case, leaves the file untouched. Otherwise only
            // the value is replaced and the key keeps its spelling in the file.
            if (line.value == value)
                return true;
            line.value = value;
            return changed();
        }
    }
    s->lines.append(Line{key, value});
    return changed();
}

bool IniFile::writeInteger(const QString& section, const QString& key, qint64 value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::sectionExists(const QString& section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    return findLine(section, key) != nullptr;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (qsizetype i = 1; i < m_sections.size(); ++i)
        out.append(m_sections[i].name);
    return out;
}

QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    if (const Section* s = findSection(section)) {
        for (const Line& line : s->lines) {
            if (!line.key.isEmpty())
                out.append(line.key);
        }
    }
    return out;
}

QList<IniFile::SectionEntries> IniFile::allSections() const
{
    QList<SectionEntries> out;
    out.reserve(m_sections.size() - 1);
    for (qsizetype i = 1; i < m_sections.size(); ++i) {
        SectionEntries& section = out.emplace_back(SectionEntries{m_sections[i].name, {}});
        for (const Line& line : m_sections[i].lines) {
            if (!line.key.isEmpty())
                section.entries.append(Entry{line.key, line.value});
        }
    }
    return out;
}

bool IniFile::eraseSection(const QString& section)
{
    bool erased = false;
    // Going backwards keeps the indexes still to be visited valid after a removal. Every section
    // of that name goes, not just the first one that lookups see.
    for (qsizetype i = m_sections.size() - 1; i >= 1; --i) {
        if (sameName(m_sections[i].name, section)) {
            m_sections.removeAt(i);
            erased = true;
        }
    }
    return erased ? changed() : true;
}

bool IniFile::deleteKey(const QString& section, const QString& key)
{
    Section* s = findSection(section);
    if (!s)
        return true;
    // Removes repeated keys too, but only within the first section of that name.
    const auto removed = s->lines.removeIf(
        [&](const Line& line) { return !line.key.isEmpty() && sameName(line.key, key); });
    return removed ? changed() : true;
}

bool IniFile::endBatch()
{
    // Batches nest: after two beginBatch calls the first endBatch lowers the count from 2 to 1,
    // and the second one saves. Without an open batch nothing happens.
    if (m_batch > 0 && --m_batch == 0)
        return save();
    return true;
}

bool IniFile::changed()
{
    return m_batch > 0 ? true : save();
}

bool IniFile::save()
{
    QString text;
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        const Section& s = m_sections[i];
        // Section 0 gets no header, so its lines return to the top of the file.
        if (i > 0)
            text += u'[' + s.name + QStringLiteral("]\r\n");
        for (const Line& line : s.lines) {
            if (line.key.isEmpty())
                text += line.value;
            else
                text += line.key + u'=' + encodeValue(line.value);
            text += QStringLiteral("\r\n");
        }
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(m_utf8 ? text.toUtf8() : Conv::TextToBytes(text));
    // QSaveFile replaces the target only on commit, which also fails after an earlier write error,
    // so the result of write needs no check of its own. After a failure the old file remains while
    // the changes stay in memory.
    return file.commit();
}
