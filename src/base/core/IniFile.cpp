/*
 * Keeps an INI file in memory as sections of raw lines, so that a change touches only the bytes of
 * its own lines. Loading settles the encoding and the line end, sorts the lines under their
 * sections and builds case-folded indexes, which the lookups go through. A write that alters
 * something updates the lines and the index and ends in changed(), which saves at once or leaves
 * it to the end of the batch. The indexes hold positions, so they must be rebuilt after lines or
 * sections are removed or inserted.
 */
#include "base/core/IniFile.h"

#include "base/core/Conversions.h"
#include "base/core/Log.h"

// Qt
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// "[" in UTF-16 is 5B 00 or 00 5B, so exactly one of the first two bytes is zero; "[a" in a
// one-byte encoding has none.
bool isUtf16(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return true;
    // Without a byte-order mark: an ASCII first character with a zero byte beside it.
    return bytes.size() >= 2 && (bytes[0] == 0) != (bytes[1] == 0);
}

// The decoding has to run although its text is dropped, because hasError() reports on what was
// decoded. Plain ASCII passes as well.
bool isValidUtf8(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    [[maybe_unused]] const QString text = utf8.decode(bytes);
    return !utf8.hasError();
}

// A value enclosed whole in double or single quotes.
bool quoted(const QString& value)
{
    return value.size() >= 2 && value.front() == value.back() &&
           (value.front() == u'"' || value.front() == u'\'');
}

// Blanks outside the quotes go, blanks inside stay, and one pair of quotes is removed at most:
// ""x"" gives "x" with its quotes.
QString decodeValue(QString value)
{
    value = value.trimmed();
    return quoted(value) ? value.mid(1, value.size() - 2) : value;
}

// The counterpart of decodeValue(): quotes are added where reading would otherwise strip
// something. A value "x" that has quotes of its own is written as ""x"" and reads back unchanged.
QString encodeValue(const QString& value)
{
    const bool needsQuotes =
        !value.isEmpty() && (value.front().isSpace() || value.back().isSpace() || quoted(value));
    return needsQuotes ? u'"' + value + u'"' : value;
}

// The line end at the end of raw: "\r\n", "\n" or nothing.
QByteArray lineEndOf(const QByteArray& raw)
{
    if (raw.endsWith("\r\n"))
        return QByteArrayLiteral("\r\n");
    return raw.endsWith('\n') ? QByteArrayLiteral("\n") : QByteArray();
}

bool isBlank(const QByteArray& raw)
{
    return raw.trimmed().isEmpty();
}

} // namespace

IniFile::IniFile(const QString& path, Utf8 utf8) : m_path(path), m_utf8(utf8)
{
    reload();
}

void IniFile::reload()
{
    QFile file(m_path);
    // A file that cannot be opened is parsed as empty, so its first save creates it with "\r\n"
    // line ends, as Utf8 under WhenValid and as Windows1250 otherwise.
    parse(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    if (m_encoding == Encoding::Utf16)
        Diag::Log(LogKind::Error,
                  QStringLiteral("Soubor %1 je v kódování UTF-16: program ho čte, ale nemění.")
                      .arg(QDir::toNativeSeparators(m_path)));
}

void IniFile::parse(const QByteArray& bytes)
{
    m_sections.clear();
    // The nameless first section is present even in an empty file: addLine() relies on
    // m_sections.back(), and the loops over named sections start at 1.
    m_sections.append(Section{});
    m_lineEnd = QByteArrayLiteral("\r\n");
    m_utf16.clear();
    if (isUtf16(bytes)) {
        // Only read: the lines keep no bytes, the file's bytes are kept whole.
        m_encoding = Encoding::Utf16;
        m_utf16 = bytes;
        QStringDecoder decoder(bytes.startsWith("\xFE\xFF") ? QStringDecoder::Utf16BE
                                                            : QStringDecoder::Utf16LE);
        const QString text = decoder.decode(bytes);
        // A byte-order mark left in the text would hide the "[" of a section on the first line.
        for (QStringView line : QStringView(text).split(u'\n'))
            addLine({}, line.startsWith(u'\xFEFF') ? line.mid(1) : line);
        indexSections();
        return;
    }
    // The mark is tested first because a file with a mark can also pass as valid UTF-8, and its
    // three bytes would then be decoded as part of the first line.
    if (bytes.startsWith(kUtf8Bom))
        m_encoding = Encoding::Utf8Bom;
    else if (m_utf8 == Utf8::WhenValid && isValidUtf8(bytes))
        m_encoding = Encoding::Utf8;
    else
        m_encoding = Encoding::Windows1250;
    // The first line end decides, even in a mixed file; without one the "\r\n" set above stays.
    // The test nl > 0 keeps the index from going below zero when the file starts with "\n".
    if (const qsizetype nl = bytes.indexOf('\n'); nl >= 0)
        m_lineEnd =
            nl > 0 && bytes[nl - 1] == '\r' ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");

    // Each raw line includes its line end, so joining them gives the file's bytes again:
    // "a=1\r\nb=2" splits into 5 and 3 bytes. A final "\n" starts no extra empty line.
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', start);
        end = end < 0 ? bytes.size() : end + 1;
        const QByteArray raw = bytes.mid(start, end - start);
        // The mark stays in raw and is left out of the decoded text only.
        const qsizetype skip = start == 0 && m_encoding == Encoding::Utf8Bom ? kUtf8Bom.size() : 0;
        addLine(raw, decode(raw.mid(skip, raw.size() - skip - lineEndOf(raw).size())));
        start = end;
    }
    indexSections();
}

void IniFile::addLine(const QByteArray& raw, QStringView text)
{
    // The UTF-16 text is split at "\n" alone, so a "\r" can still be attached.
    if (text.endsWith(u'\r'))
        text.chop(1);
    const QStringView trimmed = text.trimmed();
    // Tested before the equals sign, so "[a=b]" is a section named "a=b".
    if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
        m_sections.append(
            Section{trimmed.mid(1, trimmed.size() - 2).trimmed().toString(), raw, {}, {}});
        return;
    }
    // The first equals sign is also the first '=' byte of raw, where a rewrite starts.
    const qsizetype eq = text.indexOf(u'=');
    // No equals sign (-1) and a leading one (0) both give an empty key; such lines and ";"
    // comments are kept as raw bytes only. "a=b=c" gives the key "a" and the value "b=c".
    const QStringView key = eq > 0 ? text.left(eq).trimmed() : QStringView();
    if (!key.isEmpty() && !trimmed.startsWith(u';'))
        m_sections.back().lines.append(
            Line{raw, key.toString(), decodeValue(text.mid(eq + 1).toString())});
    else
        m_sections.back().lines.append(Line{raw, {}, {}});
}

QByteArray IniFile::toBytes() const
{
    // Changes made in memory to a UTF-16 file do not appear in these bytes.
    if (m_encoding == Encoding::Utf16)
        return m_utf16;
    QByteArray out;
    for (const Section& s : m_sections) {
        out += s.header;
        for (const Line& line : s.lines)
            out += line.raw;
    }
    return out;
}

QString IniFile::decode(const QByteArray& bytes) const
{
    return m_encoding == Encoding::Windows1250 ? Conv::BytesToText(bytes)
                                               : QString::fromUtf8(bytes);
}

QByteArray IniFile::encode(const QString& text) const
{
    return m_encoding == Encoding::Windows1250 ? Conv::TextToBytes(text) : text.toUtf8();
}

QByteArray IniFile::entryBytes(const QByteArray& keyPart, const QString& value,
                               const QByteArray& lineEnd) const
{
    return keyPart + encode(encodeValue(value)) + lineEnd;
}

// The first of several sections with one name wins. Entries before the first section line are not
// indexed, so lookups do not find them, yet toBytes() still writes them.
void IniFile::indexSections()
{
    m_sectionIndex.clear();
    for (qsizetype i = 1; i < m_sections.size(); ++i) {
        const QString folded = m_sections[i].name.toCaseFolded();
        if (!m_sectionIndex.contains(folded))
            m_sectionIndex.insert(folded, i);
        indexKeys(m_sections[i]);
    }
}

void IniFile::indexKeys(Section& section)
{
    section.keyIndex.clear();
    for (qsizetype i = 0; i < section.lines.size(); ++i) {
        const QString folded = section.lines[i].key.toCaseFolded();
        if (!folded.isEmpty() && !section.keyIndex.contains(folded))
            section.keyIndex.insert(folded, i);
    }
}

// The pointer leads into m_sections and must not be used after sections are added or removed.
IniFile::Section* IniFile::findSection(const QString& name)
{
    const auto it = m_sectionIndex.constFind(name.toCaseFolded());
    return it == m_sectionIndex.cend() ? nullptr : &m_sections[*it];
}

const IniFile::Section* IniFile::findSection(const QString& name) const
{
    return const_cast<IniFile*>(this)->findSection(name);
}

const IniFile::Line* IniFile::findLine(const QString& section, const QString& key) const
{
    const Section* s = findSection(section);
    if (!s || key.isEmpty())
        return nullptr;
    const auto it = s->keyIndex.constFind(key.toCaseFolded());
    return it == s->keyIndex.cend() ? nullptr : &s->lines[*it];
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
    // The trim matters for a quoted value, which keeps its inner blanks. "0x10", "12 px" and a
    // number beyond 64 bits give the default.
    const qint64 value = line->value.trimmed().toLongLong(&ok);
    return ok ? value : defaultValue;
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    // A word such as "true" is not a number and gives the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

// Walks back to the last piece that has bytes, since the nameless section may have neither header
// nor lines. Without the added line end, "a=1" and a new "[s]" would join into one line.
void IniFile::endLastLine()
{
    for (auto s = m_sections.rbegin(); s != m_sections.rend(); ++s) {
        QByteArray& last = s->lines.isEmpty() ? s->header : s->lines.back().raw;
        if (last.isEmpty())
            continue;
        if (!last.endsWith('\n'))
            last += m_lineEnd;
        return;
    }
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    Section* s = findSection(section);
    if (!s) {
        endLastLine();
        m_sections.append(Section{section, encode(u'[' + section + u']') + m_lineEnd, {}, {}});
        // Appending moves no other section, so one new index entry is enough.
        m_sectionIndex.insert(section.toCaseFolded(), m_sections.size() - 1);
        s = &m_sections.back();
    }
    if (const auto it = s->keyIndex.constFind(key.toCaseFolded()); it != s->keyIndex.cend()) {
        // "Key = 1\r\n" set to 2 becomes "Key =2\r\n": the blank after the equals sign belongs to
        // the old value. An equal value returned below causes no save.
        Line& line = s->lines[*it];
        if (line.value == value)
            return true;
        // The key as spelt in the file and the bytes up to the equals sign stay.
        line.raw = entryBytes(line.raw.left(line.raw.indexOf('=') + 1), value, lineEndOf(line.raw));
        line.value = value;
        return changed();
    }
    // After the section's last line that is not blank.
    qsizetype at = s->lines.size();
    // With an entry and two blank lines, at goes from 3 to 1, so the blank lines still separate
    // this section from the next.
    while (at > 0 && isBlank(s->lines[at - 1].raw))
        --at;
    // Only the last line of the file can lack a line end; anywhere else another line follows.
    if (at == s->lines.size() && s == &m_sections.back())
        endLastLine();
    s->lines.insert(at, Line{entryBytes(encode(key) + '=', value, m_lineEnd), key, value});
    indexKeys(*s);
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
    out.reserve(m_sections.size() - 1);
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
        // The reference stays valid while the entries are added, because out itself does not grow
        // in the inner loop.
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
    const QString folded = section.toCaseFolded();
    bool removed = false;
    // Runs backwards so that a removal does not shift the sections still to be checked, and stops
    // at 1 to keep the nameless one. Repeated sections of the name all go.
    for (qsizetype i = m_sections.size() - 1; i >= 1; --i) {
        if (m_sections[i].name.toCaseFolded() == folded) {
            m_sections.removeAt(i);
            removed = true;
        }
    }
    if (!removed)
        return true;
    indexSections();
    return changed();
}

bool IniFile::deleteKey(const QString& section, const QString& key)
{
    Section* s = findSection(section);
    if (!s)
        return true;
    const QString folded = key.toCaseFolded();
    // Repeats of the key go too; otherwise the rebuilt index would bring the next one to light.
    const auto removed = s->lines.removeIf(
        [&](const Line& line) { return !line.key.isEmpty() && line.key.toCaseFolded() == folded; });
    if (!removed)
        return true;
    indexKeys(*s);
    return changed();
}

bool IniFile::endBatch()
{
    // Batches nest: only the outermost end saves, and it does so even if nothing changed. An end
    // without a beginning does nothing.
    if (m_batch > 0 && --m_batch == 0)
        return save();
    return true;
}

bool IniFile::changed()
{
    return m_batch > 0 ? true : save();
}

namespace {
bool& writesSuppressed()
{
    static bool suppressed = false;
    return suppressed;
}
} // namespace

void IniFile::SetWritesSuppressed(bool suppressed)
{
    writesSuppressed() = suppressed;
}

bool IniFile::WritesSuppressed()
{
    return writesSuppressed();
}

bool IniFile::save()
{
    // Comes before the UTF-16 test, so a suppressed save reports success for such a file too.
    if (writesSuppressed())
        return true;
    if (m_encoding == Encoding::Utf16)
        return false;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(toBytes());
    // QSaveFile writes to a temporary file and replaces the old one here; after a failed write
    // commit() returns false and the old file stays.
    return file.commit();
}
