#pragma once

#include "protocols/core/ProtocolPage.h"

// Qt
#include <QList>
#include <QString>

namespace Proto {

// The whole frame: the fields' HEX and ASCII contents in field order.
struct BuildResult
{
    QString hex;
    QString ascii;
    bool operator==(const BuildResult&) const = default;
};

// A number modulo 65536 as two two-digit hex texts.
struct WordBytes
{
    QString low;
    QString high;
};
[[nodiscard]] WordBytes Word16Split(quint64 value);

// Half the length of the field's HEX text; the text is not converted for this.
[[nodiscard]] int ByteCount(const FrameField& field);
// The bytes of a HEX text as characters (Windows-1250); a zero byte becomes a space unless raw.
// Text that is not valid hex gives an empty text.
[[nodiscard]] QString AsciiOf(const QString& hex, bool raw);

// The page's own part of its builder: copies, ASCII column, lengths and checksum rewritten in
// the fields, then the frame composed. fields holds the page's field list.
[[nodiscard]] BuildResult BuildFrame(int page, QList<FrameField>& fields);

// The Auto Inc step of a counter text: the whole text read as one hex number (empty is 0), plus
// one, low byte kept, 00 skipped. Throws ConvertError for a character below '0'.
[[nodiscard]] QString NextCounterText(const QString& hex);

} // namespace Proto
