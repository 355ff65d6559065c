#pragma once

#include "protocols/core/ProtocolPage.h"

// Qt
#include <QList>
#include <QString>
#include <QStringList>

// The per-protocol INI file Protokoly/<page>.ini in the program folder: [Items] keeps the last
// content of each field, the sections <i>_HEX and <i>_ASC the named templates of field i.
// Every operation opens the file and closes it again; a missing folder or file reads as empty.
// Writes throw IoError when the file cannot be written (the folder is never created).
namespace Proto {

enum class TemplateKind
{
    Hex,
    Ascii
};

struct FrameTemplate
{
    QString name;
    QString content; // hex text for HEX templates, plain text for ASCII templates
    bool operator==(const FrameTemplate&) const = default;
};

// The longest field content or template the file gives: 2048 bytes as HEX text. A longer
// value is cut to this length on reading, with an entry in the log.
constexpr int MaxFieldText = 4096;

[[nodiscard]] QString ProtocolFilePath(const ProtocolPage& page);

// Every stored [Items] value other than "X" replaces the field's HEX content, as it stands.
void LoadFieldContents(const ProtocolPage& page, QList<FrameField>& fields);
void SaveFieldContent(const ProtocolPage& page, int field, const QString& hex);

// The templates of one field and kind in file order.
[[nodiscard]] QList<FrameTemplate> ReadTemplates(const ProtocolPage& page, int field,
                                                 TemplateKind kind);
// The names of the field's HEX templates.
[[nodiscard]] QStringList ReadTemplateNames(const ProtocolPage& page, int field);
// An existing name (compared without regard to case) is overwritten.
void SaveTemplate(const ProtocolPage& page, int field, TemplateKind kind, const QString& name,
                  const QString& content);

// Empty when the name and content can be stored and read back exactly; otherwise the message
// that refuses them.
[[nodiscard]] QString TemplateStoreProblem(const QString& name, const QString& content);

} // namespace Proto
