/*
 * Converts between bytes, hex and binary text, time stamps and Windows-1250 characters, and
 * searches text with Czech case folding. Character conversion rests on two tables built on first
 * use, the reverse one derived from the forward one. Search positions count from 1. Bad input is
 * answered differently from function to function: some return an empty value or -1, others throw
 * ConvertError, so check the one you call.
 */
#include "base/core/Conversions.h"

#include "base/core/Errors.h"

// Qt
#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>
// std
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace Conv {

namespace {

// Lower case first, upper case second. Together with a to z these are the only letters whose case
// changes; others, such as "ä", stay as they are.
constexpr std::array<std::pair<char16_t, char16_t>, 15> kCzechPairs{{
    {u'š', u'Š'},
    {u'ť', u'Ť'},
    {u'ž', u'Ž'},
    {u'á', u'Á'},
    {u'č', u'Č'},
    {u'é', u'É'},
    {u'ě', u'Ě'},
    {u'í', u'Í'},
    {u'ď', u'Ď'},
    {u'ň', u'Ň'},
    {u'ó', u'Ó'},
    {u'ř', u'Ř'},
    {u'ů', u'Ů'},
    {u'ú', u'Ú'},
    {u'ý', u'Ý'},
}};

// Maps one character to exactly one character. FindFrom depends on this: positions found in the
// folded text are also valid in the original.
char16_t czechUpper(char16_t c)
{
    if (c >= 'a' && c <= 'z')
        return char16_t(c - 'a' + 'A');
    if (c < 0x80)
        return c;
    for (const auto& [lower, upper] : kCzechPairs) {
        if (lower == c)
            return upper;
    }
    return c;
}

// The 256 characters of Windows-1250, decoded once.
const std::array<QChar, 256>& codePage()
{
    static const std::array<QChar, 256> table = [] {
        std::array<QChar, 256> t{};
        QByteArray all(256, '\0');
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        QStringDecoder decoder("windows-1250");
        const QString text = decoder.decode(all);
        // If the decoder yields fewer than 256 characters, for instance because the encoding is
        // not available, the remaining bytes map to the code points of the same number.
        for (int i = 0; i < 256; ++i)
            t[size_t(i)] = i < text.size() ? text.at(i) : QChar(i);
        return t;
    }();
    return table;
}

const QHash<char16_t, char>& reverseCodePage()
{
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        const auto& forward = codePage();
        // insert() replaces an existing key, so if two bytes decode to the same character, the
        // higher byte is the one TextToBytes writes.
        for (int i = 0; i < 256; ++i)
            t.insert(forward[size_t(i)].unicode(), char(i));
        return t;
    }();
    return table;
}

// Fields of a time of day: hours below 24.
QString formatStamp(int hours, int minutes, int seconds, int millis, QChar s1, QChar s2)
{
    // Exactly 12 characters without a terminating zero, hence the explicit length below. Fields
    // must be in range, as no digit is checked: 9, 5, 7 and 42 with ':' and '.' give
    // "09:05:07.042".
    const char16_t text[12] = {char16_t('0' + hours / 10 % 10),
                               char16_t('0' + hours % 10),
                               s1.unicode(),
                               char16_t('0' + minutes / 10),
                               char16_t('0' + minutes % 10),
                               s1.unicode(),
                               char16_t('0' + seconds / 10),
                               char16_t('0' + seconds % 10),
                               s2.unicode(),
                               char16_t('0' + millis / 100),
                               char16_t('0' + millis / 10 % 10),
                               char16_t('0' + millis % 10)};
    return QString::fromUtf16(text, 12);
}

qint64 stampMillis(const QString& stamp)
{
    const qsizetype c1 = stamp.indexOf(u':');
    // Each search starts only if the one before it succeeded, so a missing separator anywhere
    // leaves dot negative and one test covers all three.
    const qsizetype c2 = c1 < 0 ? -1 : stamp.indexOf(u':', c1 + 1);
    const qsizetype dot = c2 < 0 ? -1 : stamp.indexOf(u'.', c2 + 1);
    if (dot < 0)
        throw ConvertError(QStringLiteral("'%1' is not a valid time stamp").arg(stamp));
    const QString fields[4] = {stamp.left(c1), stamp.mid(c1 + 1, c2 - c1 - 1),
                               stamp.mid(c2 + 1, dot - c2 - 1), stamp.mid(dot + 1)};
    qint64 parts[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        parts[i] = fields[i].toLongLong(&ok);
        if (!ok)
            throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(fields[i]));
    }
    // "01:02:03.004" gives ((1 * 60 + 2) * 60 + 3) * 1000 + 4 = 3723004. The ranges of the fields
    // are not checked, and the last one counts as whole milliseconds.
    return ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1000 + parts[3];
}

} // namespace

// Odd length or a character that is not a hex digit gives an empty result, the same as empty text
// does, so the caller has to tell these apart. With spaceForZero, "4A00" becomes the bytes 4A 20.
QByteArray HexTextToBytes(const QString& text, bool spaceForZero)
{
    if (text.size() % 2 != 0)
        return {};
    QByteArray out;
    out.reserve(text.size() / 2);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const int hi = HexDigitValue(text.at(i).unicode());
        const int lo = HexDigitValue(text.at(i + 1).unicode());
        if (hi < 0 || lo < 0)
            return {};
        const char byte = char(hi * 16 + lo);
        out.append(byte == 0 && spaceForZero ? ' ' : byte);
    }
    return out;
}

QString BytesToHexText(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// Three outcomes: a value, -1 for a character from '0' upwards that is no hex digit, or
// ConvertError for one below '0', such as a space or '-'. Empty text gives 0. "1F" gives 1 * 16 +
// 15 = 31. Sixteen digits F also come out as -1, through the signed result.
qint64 HexTextToValue(const QString& text)
{
    const QString upper = CzechUpperCase(text);
    quint64 value = 0;
    for (const QChar c : upper) {
        const char16_t u = c.unicode();
        if (u < '0')
            throw ConvertError(QStringLiteral("'%1' is not a valid hex value").arg(text));
        int digit;
        if (u <= '9')
            digit = u - '0';
        else if (u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        else
            return -1;
        value = value * 16 + quint64(digit);
    }
    return qint64(value);
}

QString ValueToHexText(quint64 value)
{
    QString digits = QString::number(value, 16).toUpper();
    // Pads to whole bytes, so 0xABC gives "0ABC" and HexTextToBytes can read the result.
    if (digits.size() % 2 != 0)
        digits.prepend(u'0');
    return digits;
}

QString ValueToBinText(quint64 value)
{
    return QString::number(value, 2);
}

QString TimeStampText(const QTime& time, QChar s1, QChar s2)
{
    return formatStamp(time.hour(), time.minute(), time.second(), time.msec(), s1, s2);
}

QString TimeStampText(QChar s1, QChar s2)
{
    return TimeStampText(QTime::currentTime(), s1, s2);
}

QString TimeStampDiffText(const QString& later, const QString& earlier)
{
    static const QString none = QStringLiteral("Není");
    // Only the earlier stamp may hold this word for "none"; in the later one it reaches
    // stampMillis and throws.
    if (earlier == none)
        return none;
    constexpr qint64 day = 24LL * 3600 * 1000;
    // The absolute value makes the order of the stamps irrelevant. The remainder keeps the hours
    // below 24, as formatStamp needs: 25:00:00.000 against 00:00:00.000 gives 01:00:00.000.
    const qint64 diff = std::llabs(stampMillis(later) - stampMillis(earlier)) % day;
    return formatStamp(int(diff / 3600000), int(diff / 60000 % 60), int(diff / 1000 % 60),
                       int(diff % 1000), u':', u'.');
}

QString CzechUpperCase(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        c = QChar(czechUpper(c.unicode()));
    return out;
}

// Positions are 1-based and last is inclusive: "ca" in "abcabc" from 1 is found at index 2, giving
// first 3 and last 4. An empty pattern or a start below 1 finds nothing.
Match FindFrom(int start, const QString& text, const QString& pattern, bool caseSensitive)
{
    Match m;
    if (pattern.isEmpty() || start < 1)
        return m;
    const QString hay = caseSensitive ? text : CzechUpperCase(text);
    const QString needle = caseSensitive ? pattern : CzechUpperCase(pattern);
    const qsizetype at = hay.indexOf(needle, start - 1);
    if (at < 0)
        return m;
    m.found = true;
    m.first = int(at) + 1;
    m.last = m.first + int(pattern.size()) - 1;
    return m;
}

bool ContainsFrom(int start, const QString& text, const QString& pattern, bool caseSensitive)
{
    return FindFrom(start, text, pattern, caseSensitive).found;
}

QString ReplaceAllFrom(int start, const QString& text, const QString& pattern,
                       const QString& replacement, bool caseSensitive)
{
    // Characters before start are kept, and a match reaching across that border is not replaced:
    // start 3 in "aaaa" with "a" to "b" gives "aabb". A start below 1 counts as 1, unlike in
    // FindFrom. Letter case is also compared by Qt's rules here, not by the Czech table.
    const qsizetype keep = std::clamp<qsizetype>(start - 1, 0, text.size());
    QString tail = text.mid(keep);
    if (!pattern.isEmpty())
        tail.replace(pattern, replacement, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    return text.left(keep) + tail;
}

QString IncludeTrailingSeparator(const QString& dir)
{
    // An empty directory stays empty; adding the separator would turn it into the root directory.
    if (dir.isEmpty() || dir.endsWith(u'/'))
        return dir;
    return dir + u'/';
}

QString BytesToText(const QByteArray& bytes)
{
    const auto& table = codePage();
    QString out(bytes.size(), Qt::Uninitialized);
    // The cast to uchar matters: char may be signed, and bytes from 0x80 up would then give a
    // negative index.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = table[uchar(bytes[i])];
    return out;
}

QByteArray TextToBytes(const QString& text)
{
    const auto& table = reverseCodePage();
    QByteArray out(text.size(), Qt::Uninitialized);
    // One byte for each UTF-16 unit, so the length is kept. A character outside the code page
    // becomes '?', and one stored as a surrogate pair becomes two of them.
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = table.value(text.at(i).unicode(), '?');
    return out;
}

QChar VisibleChar(char byte)
{
    const uchar b = uchar(byte);
    // Control bytes are shown by Unicode's control pictures, which follow the same order from
    // U+2400: 0x0A gives U+240A. DEL lies outside that run and has its own picture, U+2421.
    if (b < 0x20)
        return QChar(char16_t(0x2400 + b));
    if (b == 0x7F)
        return QChar(char16_t(0x2421));
    return codePage()[b];
}

QString FileVersionText(const QString& file, const QString& languageKey, const QString& valueName)
{
    Q_UNUSED(file);
    // The texts exist under this one key, compared in any letter case. The value name must match
    // exactly, and an unknown one gives an empty string.
    if (languageKey.compare(QLatin1String("040504E2"), Qt::CaseInsensitive) != 0)
        return {};
    static const QHash<QString, QString> values{
        {QStringLiteral("ProductName"), QStringLiteral("Serialscope")},
        {QStringLiteral("FileDescription"),
         QStringLiteral("Sledování a vysílání dat na sériové lince RS-232")},
        {QStringLiteral("FileVersion"), QStringLiteral(SERSCOPE_VERSION_TEXT)},
        {QStringLiteral("ProductVersion"), QStringLiteral(SERSCOPE_VERSION_TEXT)},
        {QStringLiteral("CompanyName"), QStringLiteral("Serialscope")},
        {QStringLiteral("LegalCopyright"), QStringLiteral("Vývojáři Serialscope")},
        {QStringLiteral("InternalName"), QStringLiteral("SerScope")},
        {QStringLiteral("OriginalFilename"), QStringLiteral("SerScope")},
        {QStringLiteral("Datum"), QStringLiteral(SERSCOPE_BUILD_DATE)},
        {QStringLiteral("Adresa firmy"), QStringLiteral("Praha, Česká republika")},
        {QStringLiteral("Telefon"), QStringLiteral("+420 000 000 000")},
        {QStringLiteral("WEB"), QStringLiteral("https://www.serialscope.cz")},
        {QStringLiteral("E-mail"), QStringLiteral(SERSCOPE_REPORT_ADDRESS)},
    };
    return values.value(valueName);
}

QString ProcessorNameFromCpuInfo(const QByteArray& cpuinfo)
{
    QString name;
    QString mhz;
    for (const QByteArray& line : cpuinfo.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) {
            // Lines without a colon before the first name are skipped. After it such a line ends
            // the search, so on a machine with many processors only the first block is used.
            if (!name.isEmpty())
                break; // end of the first processor's block
            continue;
        }
        const QByteArray key = line.left(colon).trimmed();
        const QString value = QString::fromUtf8(line.mid(colon + 1).trimmed());
        if (key == "model name" && name.isEmpty())
            name = value;
        else if (key == "cpu MHz" && mhz.isEmpty())
            mhz = QString::number(std::lround(value.toDouble()));
    }
    if (name.isEmpty())
        return {};
    QString out = name;
    if (!mhz.isEmpty())
        out += QStringLiteral(" (") + mhz + QStringLiteral(" MHz)");
    qsizetype lead = 0;
    while (lead < out.size() && out.at(lead) == u' ')
        ++lead;
    return out.mid(lead);
}

QString ProcessorNameText()
{
    QFile f(QStringLiteral("/proc/cpuinfo"));
    // An unreadable file gives the same empty text as one without a model name.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return ProcessorNameFromCpuInfo(f.readAll());
}

} // namespace Conv
