/*
 * Holds one byte sequence as two texts, HEX and ASCII, where the text of the current mode is the
 * source and the other is derived from it. Each change runs a rule that does nothing outside its
 * own mode; inside it, the rule rewrites the other text and forgets both template names. A
 * template name therefore has to be set after the edit or mode change that goes with it.
 */
#include "protocols/core/ChangeEditor.h"

#include "base/core/Conversions.h"

namespace Proto {

namespace {
constexpr char16_t kPictures = 0x2400; // U+2400..U+241F: the pictures of bytes 00..1F
constexpr char16_t kDeletePicture = 0x2421;
} // namespace

QString AsciiEditText(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (const char byte : bytes)
        out += Conv::VisibleChar(byte);
    return out;
}

QByteArray AsciiEditBytes(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // U+240D gives 0x240D - 0x2400 = 0x0D. The picture of 7F lies outside this range and has
        // its own case.
        if (u >= kPictures && u < kPictures + 0x20)
            out.append(char(u - kPictures));
        else if (u == kDeletePicture)
            out.append('\x7F');
        else
            out.append(Conv::TextToBytes(QString(c)));
    }
    return out;
}

int PickerRow(const QList<FrameTemplate>& templates, const QString& text)
{
    // The match is exact, case included; a result of 0 can also mean that nothing matched.
    for (qsizetype i = 0; i < templates.size(); ++i) {
        if (templates[i].content == text)
            return int(i);
    }
    return templates.isEmpty() ? -1 : 0;
}

void ChangeEditor::setMode(ChangeMode mode)
{
    // Set first, because the rules test it to decide which of them runs.
    m_mode = mode;
    hexRule();
    ascRule();
}

void ChangeEditor::editHex(const QString& text)
{
    // In ASCII mode this only stores the text: the rule returns at once and the ASCII text stays
    // as it is.
    m_hex = text.toUpper();
    hexRule();
}

void ChangeEditor::editAsc(const QString& text)
{
    m_asc = text;
    ascRule();
}

void ChangeEditor::open(const QString& fieldHex, const QString& templateTag)
{
    const ChangeMode remembered = m_mode;
    // HEX mode is forced so that editHex also fills the ASCII text, from which a remembered ASCII
    // mode then rebuilds the HEX text.
    setMode(ChangeMode::Hex);
    // A field that is not valid hex must not inherit the text of the previous field.
    m_asc.clear();
    editHex(fieldHex);
    setMode(remembered);
    if (templateTag.isEmpty())
        return;
    // Skips the five characters of "Hex: " or "Asc: ": "Hex: Start" gives "Start". A prefix other
    // than HEX counts as ASCII.
    const QString name = templateTag.mid(5);
    if (templateTag.left(3).toUpper() == QLatin1String("HEX")) {
        setMode(ChangeMode::Hex);
        m_hexName = name;
    } else {
        setMode(ChangeMode::Ascii);
        m_ascName = name;
    }
}

void ChangeEditor::pick(TemplateKind kind, const FrameTemplate& chosen)
{
    if (kind == TemplateKind::Hex) {
        editHex(chosen.content);
        m_hexName = chosen.name;
    } else {
        editAsc(chosen.content);
        m_ascName = chosen.name;
    }
}

bool ChangeEditor::hexValid() const
{
    // The conversion gives no bytes for invalid text, so empty text is accepted separately.
    return m_hex.isEmpty() || !Conv::HexTextToBytes(m_hex, false).isEmpty();
}

QString ChangeEditor::templateTag() const
{
    const bool hex = m_mode == ChangeMode::Hex;
    const QString& name = hex ? m_hexName : m_ascName;
    if (name.isEmpty())
        return {};
    return (hex ? QStringLiteral("Hex: ") : QStringLiteral("Asc: ")) + name;
}

TemplateKind ChangeEditor::templateKind() const
{
    return m_mode == ChangeMode::Hex ? TemplateKind::Hex : TemplateKind::Ascii;
}

QString ChangeEditor::templateContent() const
{
    return m_mode == ChangeMode::Hex ? m_hex : m_asc;
}

void ChangeEditor::hexRule()
{
    if (m_mode != ChangeMode::Hex)
        return;
    // While the HEX text is invalid the ASCII text keeps its last value, but the names are cleared
    // all the same.
    const QByteArray bytes = Conv::HexTextToBytes(m_hex, false);
    if (!bytes.isEmpty() || m_hex.isEmpty())
        m_asc = AsciiEditText(bytes);
    m_hexName.clear();
    m_ascName.clear();
}

void ChangeEditor::ascRule()
{
    if (m_mode != ChangeMode::Ascii)
        return;
    m_hex = Conv::BytesToHexText(AsciiEditBytes(m_asc));
    m_hexName.clear();
    m_ascName.clear();
}

} // namespace Proto
