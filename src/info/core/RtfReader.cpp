/*
 * Turns RTF into paragraphs of runs, each run being text of one format, and leaves out tables,
 * pictures and other parts that are not text. Reader walks the bytes once: braces save and restore
 * the format, control words change it, and everything else goes through byte and text into the
 * last paragraph. Input that does not begin as RTF is split into plain lines instead.
 */
#include "info/core/RtfReader.h"

#include "base/core/Conversions.h"

// Qt
#include <QHash>
#include <QSet>
// std
#include <cctype>

namespace Info {

namespace {

// The state that a group inherits and that its closing brace undoes; it is copied whole onto the
// stack, so a new field is restored without more code.
struct Format
{
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int pointSize = 0;
    bool skip = false; // inside a group that is not text
    int fallback = 1;  // \ucN: characters that stand for each \uN
};

// Words that open a group whose content is not document text. The skip flag they set lasts until
// the group's closing brace restores the outer format.
bool isDestination(const QByteArray& word)
{
    static const QSet<QByteArray> destinations{"fonttbl",
                                               "colortbl",
                                               "stylesheet",
                                               "info",
                                               "pict",
                                               "header",
                                               "footer",
                                               "headerl",
                                               "headerr",
                                               "footerl",
                                               "footerr",
                                               "listtable",
                                               "listoverridetable",
                                               "rsidtbl",
                                               "generator",
                                               "xmlnsmap",
                                               "themedata",
                                               "colorschememapping",
                                               "latentstyles",
                                               "datastore",
                                               "object",
                                               "fldinst",
                                               "filetbl",
                                               "revtbl",
                                               "footnote",
                                               "pgdsctbl",
                                               "userprops"};
    return destinations.contains(word);
}

// An unknown word gives a null QChar, which controlWord takes as "no such character". The double
// quotes are the low opening and high closing pair used in Czech.
QChar namedCharacter(const QByteArray& word)
{
    static const QHash<QByteArray, QChar> named{
        {"line", QChar(QChar::LineSeparator)}, {"tab", QChar(u'\t')},
        {"emdash", QChar(u'\u2014')},          {"endash", QChar(u'\u2013')},
        {"bullet", QChar(u'\u2022')},          {"lquote", QChar(u'\u2018')},
        {"rquote", QChar(u'\u2019')},          {"ldblquote", QChar(u'\u201E')},
        {"rdblquote", QChar(u'\u201C')},       {"emspace", QChar(u'\u2003')},
        {"enspace", QChar(u'\u2002')}};
    return named.value(word);
}

// Keeps a reference to the input, which must outlive the reader. The list starts with one empty
// paragraph and is never emptied, so text can rely on back().
class Reader
{
public:
    explicit Reader(const QByteArray& rtf) : m_in(rtf) { m_paragraphs.append(RtfParagraph()); }

    QList<RtfParagraph> read()
    {
        while (m_pos < m_in.size()) {
            const char c = m_in.at(m_pos++);
            switch (c) {
            case '{':
                m_stack.append(m_format);
                break;
            case '}':
                // A closing brace without an opening one is ignored.
                if (!m_stack.isEmpty())
                    m_format = m_stack.takeLast();
                // Fallback characters do not reach past the end of their group.
                m_toSkip = 0;
                break;
            case '\\':
                control();
                break;
            // Line breaks of the RTF source are only layout; paragraphs come from control words.
            case '\r':
            case '\n':
                break;
            default:
                byte(c);
            }
        }
        if (m_paragraphs.size() > 1 && m_paragraphs.back().isEmpty())
            m_paragraphs.removeLast(); // the final \par ends the last paragraph
        return m_paragraphs;
    }

private:
    // Reads what follows a backslash: a single symbol, or a word of letters with an optional
    // signed number. "\fs24 " gives "fs" with 24, and "\b" gives "b" without a parameter.
    void control()
    {
        if (m_pos >= m_in.size())
            return;
        const char c = m_in.at(m_pos);
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++m_pos;
            symbol(c);
            return;
        }
        QByteArray name;
        while (m_pos < m_in.size() && std::isalpha(static_cast<unsigned char>(m_in.at(m_pos))))
            name += m_in.at(m_pos++);
        bool hasParam = false;
        int param = 0;
        const qsizetype start = m_pos;
        if (m_pos < m_in.size() && m_in.at(m_pos) == '-')
            ++m_pos;
        while (m_pos < m_in.size() && std::isdigit(static_cast<unsigned char>(m_in.at(m_pos))))
            ++m_pos;
        // A minus without digits is no parameter; the position goes back so that the minus is read
        // as text.
        if (m_pos > start && m_in.mid(start, m_pos - start) != "-") {
            hasParam = true;
            param = m_in.mid(start, m_pos - start).toInt();
        } else {
            m_pos = start;
        }
        // Just one space is swallowed; further spaces are text.
        if (m_pos < m_in.size() && m_in.at(m_pos) == ' ')
            ++m_pos; // the delimiter belongs to the control word
        controlWord(name, hasParam, param);
    }

    void symbol(char c)
    {
        switch (c) {
        case '\'': {
            bool ok = false;
            const char value = char(m_in.mid(m_pos, 2).toInt(&ok, 16));
            m_pos += 2;
            if (ok)
                byte(value);
            break;
        }
        case '*':
            // Marks a group that a reader may ignore if it does not know it; here all such groups
            // are skipped.
            m_format.skip = true;
            break;
        case '~':
            text(QChar(QChar::Nbsp));
            break;
        case '_':
            text(QChar(u'\u2011'));
            break;
        case '\r':
        case '\n':
            paragraph();
            break;
        case '-': // optional hyphen
            break;
        default: // \\, \{, \}
            byte(c);
        }
    }

    void controlWord(const QByteArray& name, bool hasParam, int param)
    {
        // "\b" and "\b1" switch on, "\b0" switches off.
        const bool on = !hasParam || param != 0;
        if (isDestination(name)) {
            m_format.skip = true;
        } else if (name == "par") {
            paragraph();
        } else if (name == "b") {
            m_format.bold = on;
        } else if (name == "i") {
            m_format.italic = on;
        } else if (name == "ul") {
            m_format.underline = on;
        } else if (name == "ulnone") {
            m_format.underline = false;
        } else if (name == "fs") {
            // The size comes in half points: \fs24 is 12 points.
            m_format.pointSize = hasParam ? param / 2 : 0;
        } else if (name == "plain") {
            // Only the character format is reset. Without keeping skip, a \plain inside a skipped
            // group would let its text through.
            const bool skip = m_format.skip;
            const int fallback = m_format.fallback;
            m_format = Format();
            m_format.skip = skip;
            m_format.fallback = fallback;
        } else if (name == "uc") {
            m_format.fallback = std::max(param, 0);
        } else if (name == "u" && hasParam) {
            text(QChar(char16_t(param < 0 ? param + 65536 : param)));
            m_toSkip = m_format.fallback;
        } else if (const QChar named = namedCharacter(name); !named.isNull()) {
            text(named);
        }
    }

    void byte(char c)
    {
        if (m_toSkip > 0) {
            --m_toSkip;
            return;
        }
        // Bytes are converted one at a time, so each must stand for a whole character.
        text(Conv::BytesToText(QByteArray(1, c)).at(0));
    }

    // Characters of the same format join the last run; a new run begins only when the format
    // changes. "a\b b\b0 c" gives three runs, the middle one bold.
    void text(QChar c)
    {
        if (m_format.skip)
            return;
        RtfParagraph& paragraph = m_paragraphs.back();
        RtfRun run{QString(), m_format.bold, m_format.italic, m_format.underline,
                   m_format.pointSize};
        if (paragraph.isEmpty() || !sameFormat(paragraph.back(), run))
            paragraph.append(run);
        paragraph.back().text += c;
    }

    void paragraph()
    {
        if (!m_format.skip)
            m_paragraphs.append(RtfParagraph());
    }

    static bool sameFormat(const RtfRun& a, const RtfRun& b)
    {
        return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline &&
               a.pointSize == b.pointSize;
    }

    const QByteArray& m_in;
    qsizetype m_pos = 0;
    Format m_format;
    QList<Format> m_stack;
    int m_toSkip = 0;
    QList<RtfParagraph> m_paragraphs;
};

} // namespace

QList<RtfParagraph> ReadRtf(const QByteArray& rtf)
{
    if (!rtf.trimmed().startsWith("{\\rtf")) {
        QList<RtfParagraph> plain;
        // Each line becomes a paragraph with a single run, and an empty line becomes a paragraph
        // without runs, just as Reader gives it.
        for (const QString& line : Conv::BytesToText(rtf).split(QLatin1Char('\n'))) {
            const QString text = QString(line).remove(QLatin1Char('\r'));
            plain.append(text.isEmpty() ? RtfParagraph() : RtfParagraph{RtfRun{text}});
        }
        return plain;
    }
    return Reader(rtf).read();
}

} // namespace Info
