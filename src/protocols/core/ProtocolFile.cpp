/*
 * Keeps the field contents and the named templates of each page in that page's own INI file.
 * Contents lie in one section under the field's index; templates have a section for each field and
 * kind, with the template name as the key. Values are read through boundedValue, which limits
 * their length, and written through one helper that turns a failure into IoError. SaveTemplate
 * writes what it is given, while TemplateStoreProblem is the separate check that returns a message
 * for the user or an empty text.
 */
#include "protocols/core/ProtocolFile.h"

#include "base/core/AppDir.h"
#include "base/core/Conversions.h"
#include "base/core/Errors.h"
#include "base/core/IniFile.h"
#include "base/core/Log.h"

// Qt
#include <QDir>
#include <QFileInfo>
// std
#include <algorithm>

namespace Proto {

namespace {

const QString kItems = QStringLiteral("Items");
// Passed as the default for a missing key, which tells it apart from stored content; X is not a
// hex digit.
const QString kKeep = QStringLiteral("X");

// Field 3 gives "3_HEX" or "3_ASC".
QString templateSection(int field, TemplateKind kind)
{
    return QString::number(field) +
           (kind == TemplateKind::Hex ? QStringLiteral("_HEX") : QStringLiteral("_ASC"));
}

void write(const ProtocolPage& page, const QString& section, const QString& key,
           const QString& value)
{
    // The folder is created with the first file written into it.
    const QString path = ProtocolFilePath(page);
    QDir().mkpath(QFileInfo(path).path());
    IniFile ini(path);
    if (!ini.writeString(section, key, value))
        throw IoError(QStringLiteral("Nelze zapsat do souboru \"%1\".").arg(ini.path()));
}

// A text the Windows-1250 file holds as written: no control characters, only characters of
// the code page.
bool storable(const QString& text)
{
    // A character outside the code page does not survive the way to bytes and back, so the
    // comparison fails.
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20; }) &&
           Conv::BytesToText(Conv::TextToBytes(text)) == text;
}

// A stored value, cut to MaxFieldText characters.
QString boundedValue(const IniFile& ini, const QString& section, const QString& key,
                     const QString& defaultValue = {})
{
    QString value = ini.readString(section, key, defaultValue);
    if (value.size() > MaxFieldText) {
        // Logged before the cut, while size still gives the stored length.
        Diag::Log(LogKind::Error,
                  QStringLiteral("%1: hodnota %2 v sekci [%3] má %4 znaků, zkrácena na %5.")
                      .arg(QDir::toNativeSeparators(ini.path()), key, section)
                      .arg(value.size())
                      .arg(MaxFieldText));
        value.truncate(MaxFieldText);
    }
    return value;
}

} // namespace

QString ProtocolFilePath(const ProtocolPage& page)
{
    return App::SideFilePath(QStringLiteral("Protokoly/") + page.name + QStringLiteral(".ini"));
}

void LoadFieldContents(const ProtocolPage& page, QList<FrameField>& fields)
{
    const IniFile ini(ProtocolFilePath(page));
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString value = boundedValue(ini, kItems, QString::number(i), kKeep);
        // A field without a stored value keeps the content it came with. Only the HEX text is set;
        // the ASCII column is left to BuildFrame.
        if (value != kKeep)
            fields[i].hex = value;
    }
}

void SaveFieldContent(const ProtocolPage& page, int field, const QString& hex)
{
    write(page, kItems, QString::number(field), hex);
}

QList<FrameTemplate> ReadTemplates(const ProtocolPage& page, int field, TemplateKind kind)
{
    const IniFile ini(ProtocolFilePath(page));
    const QString section = templateSection(field, kind);
    QList<FrameTemplate> out;
    for (const QString& name : ini.keys(section))
        out.append(FrameTemplate{name, boundedValue(ini, section, name)});
    return out;
}

QStringList ReadTemplateNames(const ProtocolPage& page, int field)
{
    return IniFile(ProtocolFilePath(page)).keys(templateSection(field, TemplateKind::Hex));
}

void SaveTemplate(const ProtocolPage& page, int field, TemplateKind kind, const QString& name,
                  const QString& content)
{
    write(page, templateSection(field, kind), name, content);
}

QString TemplateStoreProblem(const QString& name, const QString& content)
{
    if (name.isEmpty())
        return QStringLiteral("Zadejte název šablony.");
    // The name becomes the key of an INI line, where "=" ends the key, "[" opens a section and a
    // leading semicolon starts a comment.
    const bool nameOk = !name.contains(u'=') && !name.contains(u'[') && !name.startsWith(u';') &&
                        name.trimmed() == name && storable(name);
    if (!nameOk)
        return QStringLiteral(
                   "Šablonu nelze uložit pod názvem \"%1\".\r\nNázev nesmí obsahovat znaky \"=\" "
                   "a \"[\" ani konec řádku, nesmí začínat středníkem ani začínat či končit "
                   "mezerou a smí obsahovat jen znaky kódové stránky Windows-1250.")
            .arg(name);
    // A longer text would be cut by boundedValue when read back; exactly MaxFieldText characters
    // still pass in both places.
    if (content.size() > MaxFieldText)
        return QStringLiteral("Obsah šablony nelze uložit: je delší než %1 znaků.")
            .arg(MaxFieldText);
    // Hex digits pass this check whatever bytes they stand for, hence the advice to use HEX mode.
    if (!storable(content))
        return QStringLiteral("Obsah šablony nelze uložit: obsahuje řídicí znaky nebo znaky mimo "
                              "kódovou stránku Windows-1250.\r\nUložte šablonu v režimu HEX.");
    return {};
}

} // namespace Proto
