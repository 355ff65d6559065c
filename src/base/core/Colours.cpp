/*
 * Converts colours between the number the program stores, the name or number written as text, and
 * the RGB value that is painted. Two tables drive it: the 16 fixed colours and the system colours,
 * which map to roles of the application's palette. A system colour stays symbolic in storage and
 * text and gets its RGB only in ColourToRgb, so it follows the palette of the moment.
 * ColourPalette::IndexOf goes through that same step before it compares.
 */
#include "base/core/Colours.h"

// Qt
#include <QPalette>
// std
#include <limits>

namespace {

// The value has blue in the high byte and red in the low one, so 0x000080 (clMaroon) is a dark red
// and 0x800000 (clNavy) a dark blue.
struct NamedColour
{
    const char* name;
    ColourValue value;
};

// Palette order; the names are the settings file's.
constexpr std::array<NamedColour, ColourPalette::kSize> kPalette{{
    {"clBlack", 0x000000},
    {"clMaroon", 0x000080},
    {"clGreen", 0x008000},
    {"clOlive", 0x008080},
    {"clNavy", 0x800000},
    {"clPurple", 0x800080},
    {"clTeal", 0x808000},
    {"clSilver", 0xC0C0C0},
    {"clGray", 0x808080},
    {"clRed", 0x0000FF},
    {"clLime", 0x00FF00},
    {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},
    {"clFuchsia", 0xFF00FF},
    {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},
}};

// An entry's position in the table is its system colour index. The header's clWindow (5) and
// clWindowText (8) rely on it, as do stored values, so entries must not be moved or inserted in
// between.
struct SystemColour
{
    const char* name;
    QPalette::ColorRole role;
};

// By system colour index.
constexpr std::array<SystemColour, 25> kSystemColours{{
    {"clScrollBar", QPalette::Button},
    {"clBackground", QPalette::Window},
    {"clActiveCaption", QPalette::Highlight},
    {"clInactiveCaption", QPalette::Mid},
    {"clMenu", QPalette::Window},
    {"clWindow", QPalette::Base},
    {"clWindowFrame", QPalette::Shadow},
    {"clMenuText", QPalette::WindowText},
    {"clWindowText", QPalette::Text},
    {"clCaptionText", QPalette::HighlightedText},
    {"clActiveBorder", QPalette::Window},
    {"clInactiveBorder", QPalette::Window},
    {"clAppWorkSpace", QPalette::Dark},
    {"clHighlight", QPalette::Highlight},
    {"clHighlightText", QPalette::HighlightedText},
    {"clBtnFace", QPalette::Button},
    {"clBtnShadow", QPalette::Dark},
    {"clGrayText", QPalette::PlaceholderText},
    {"clBtnText", QPalette::ButtonText},
    {"clInactiveCaptionText", QPalette::Text},
    {"clBtnHighlight", QPalette::Light},
    {"cl3DDkShadow", QPalette::Shadow},
    {"cl3DLight", QPalette::Midlight},
    {"clInfoText", QPalette::ToolTipText},
    {"clInfoBk", QPalette::ToolTipBase},
}};

bool IsKnown(ColourValue c)
{
    // 0x80000005 leaves index 5 and is known; 0x80000019 leaves 25, one past the table, and is
    // not.
    if (IsSystemColour(c))
        return (c & ~kSystemColourBit) < kSystemColours.size();
    return c <= 0x00FFFFFF;
}

std::optional<ColourValue> NumberFromText(const QString& text)
{
    bool ok = false;
    qint64 value = 0;
    if (text.startsWith(u'$')) {
        const QStringView digits = QStringView(text).mid(1);
        // The number conversion would accept a sign by itself, so "$-1" has to be turned away
        // before it.
        if (digits.isEmpty() || digits.startsWith(u'+') || digits.startsWith(u'-'))
            return std::nullopt;
        value = digits.toLongLong(&ok, 16);
    } else {
        value = text.toLongLong(&ok, 10);
    }
    // A signed 32-bit number stands for the same bits.
    if (!ok || value < std::numeric_limits<qint32>::min() ||
        value > std::numeric_limits<quint32>::max())
        return std::nullopt;
    // The conversion keeps the low 32 bits: -2147483643 becomes 0x80000005, which is clWindow. -1
    // becomes 0xFFFFFFFF, whose index is beyond the table, so IsKnown rejects it.
    const ColourValue colour = ColourValue(value);
    if (!IsKnown(colour))
        return std::nullopt;
    return colour;
}

} // namespace

namespace ColourPalette {

ColourValue At(int index)
{
    return index >= 0 && index < kSize ? kPalette[size_t(index)].value : 0;
}

std::optional<int> IndexOf(ColourValue colour)
{
    const QRgb rgb = ColourToRgb(colour);
    // Puts the channels back into the table's byte order and leaves out the alpha that QRgb
    // carries, so the values can be compared directly.
    const ColourValue plain = BgrColour(qRed(rgb), qGreen(rgb), qBlue(rgb));
    for (int i = 0; i < kSize; ++i) {
        if (kPalette[size_t(i)].value == plain)
            return i;
    }
    return std::nullopt;
}

} // namespace ColourPalette

std::optional<ColourValue> ColourFromText(const QString& text)
{
    const QString t = text.trimmed();
    for (const NamedColour& c : kPalette) {
        if (t.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return c.value;
    }
    for (size_t i = 0; i < kSystemColours.size(); ++i) {
        if (t.compare(QLatin1String(kSystemColours[i].name), Qt::CaseInsensitive) == 0)
            return kSystemColourBit | ColourValue(i);
    }
    return NumberFromText(t);
}

QString ColourToText(ColourValue colour)
{
    if (IsSystemColour(colour)) {
        const ColourValue index = colour & ~kSystemColourBit;
        // An index beyond the table has no name and falls through to the number form, for example
        // "$80000019".
        if (index < kSystemColours.size())
            return QLatin1String(kSystemColours[index].name);
    } else {
        for (const NamedColour& c : kPalette) {
            if (c.value == colour)
                return QLatin1String(c.name);
        }
    }
    // Padded to eight digits: 0x123456 gives "$00123456", which ColourFromText reads back as the
    // same value.
    return QStringLiteral("$%1").arg(colour, 8, 16, QLatin1Char('0')).toUpper();
}

QRgb ColourToRgb(ColourValue colour)
{
    if (IsSystemColour(colour)) {
        const ColourValue index = colour & ~kSystemColourBit;
        if (index >= kSystemColours.size())
            return qRgb(0, 0, 0);
        // A default-constructed QPalette is the application's current one, so the result can
        // change between calls and should not be kept across a palette change.
        return QPalette().color(QPalette::Active, kSystemColours[index].role).rgb();
    }
    return qRgb(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}
