#pragma once

// Qt
#include <QByteArray>
#include <QList>
#include <QString>

// Rich text read into paragraphs of runs of equally formatted text. The common subset is
// understood: paragraphs and line breaks, bold, italic, underline, font size, \'hh escapes in
// Windows-1250, \uN with its fallback characters and a few named characters. Other control
// words are skipped, and so are groups that are not text (font and colour tables, styles,
// document information, pictures, {\* ...}).
namespace Info {

struct RtfRun
{
    QString text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int pointSize = 0; // 0: the view's own size
    bool operator==(const RtfRun&) const = default;
};
using RtfParagraph = QList<RtfRun>;

// A text that does not start as rich text is taken as plain Windows-1250 text, one paragraph
// per line.
[[nodiscard]] QList<RtfParagraph> ReadRtf(const QByteArray& rtf);

} // namespace Info
