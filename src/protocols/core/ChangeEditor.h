#pragma once

#include "protocols/core/ProtocolFile.h"

// Qt
#include <QByteArray>
#include <QList>
#include <QString>

namespace Proto {

enum class ChangeMode
{
    Hex,
    Ascii
};

// The ASCII edit's form of bytes: Windows-1250 characters, control bytes as their Unicode
// pictures, so that a zero byte or a line break survives the edit. AsciiEditBytes reverses it.
[[nodiscard]] QString AsciiEditText(const QByteArray& bytes);
[[nodiscard]] QByteArray AsciiEditBytes(const QString& text);

// The row a template picker selects for an edit's text: the first with that content, else the
// first row; -1 for an empty list.
[[nodiscard]] int PickerRow(const QList<FrameTemplate>& templates, const QString& text);

// The content of the change window: the HEX and ASCII edits, kept showing the same bytes by the
// rule of the current mode, and the names of the templates they were filled from.
class ChangeEditor
{
public:
    [[nodiscard]] ChangeMode mode() const { return m_mode; }
    [[nodiscard]] const QString& hexText() const { return m_hex; }
    [[nodiscard]] const QString& ascText() const { return m_asc; }
    [[nodiscard]] const QString& hexName() const { return m_hexName; }
    [[nodiscard]] const QString& ascName() const { return m_ascName; }

    // A mode button: both edit rules run, each only in its own mode.
    void setMode(ChangeMode mode);
    // The user changed an edit; the HEX edit keeps upper case.
    void editHex(const QString& text);
    void editAsc(const QString& text);
    // Filled for a field: its HEX content in both edits, the remembered mode, then the mode and
    // name of the field's template tag.
    void open(const QString& fieldHex, const QString& templateTag);
    // A template chosen in the picker of its kind.
    void pick(TemplateKind kind, const FrameTemplate& chosen);

    // What applying stores: false for a HEX text that is not empty and not valid.
    [[nodiscard]] bool hexValid() const;
    [[nodiscard]] QString templateTag() const;
    // What saving a template stores: the edit of the current mode.
    [[nodiscard]] TemplateKind templateKind() const;
    [[nodiscard]] QString templateContent() const;

private:
    void hexRule();
    void ascRule();

    ChangeMode m_mode = ChangeMode::Hex;
    QString m_hex;
    QString m_asc;
    QString m_hexName;
    QString m_ascName;
};

} // namespace Proto
