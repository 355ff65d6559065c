/*
 * Keeps the log as prefixed lines in memory and rewrites the whole file from them. Switching on
 * reads the lines of earlier runs and adds the start block; add then formats each message and
 * writes after enough new lines or when forced. Switching off adds the stop block and writes a
 * last time. Start and stop blocks go through add as well, which drops everything while the log is
 * disabled, so the enabled flag must be set around them.
 */
#include "diagnostics/core/TVOXLogFile.h"

#include "base/core/Dialogs.h"

// Qt
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

QString tag(LogKind kind)
{
    switch (kind) {
    case LogKind::Block:
        break;
    case LogKind::Info:
        return QStringLiteral("INFO  ");
    case LogKind::Error:
        return QStringLiteral("CHYBA ");
    case LogKind::Exception:
        return QStringLiteral("VYJIMKA ");
    case LogKind::Enter:
        return QStringLiteral("VSTUP ");
    case LogKind::Leave:
        return QStringLiteral("OPUSTENI ");
    case LogKind::Note:
        return QStringLiteral("POPIS ");
    }
    return {};
}

// Lines of a text; a final line break does not start another line, and an empty text is one
// empty line.
QStringList textLines(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(lineBreak);
    if (lines.size() > 1 && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// Opening with WriteOnly truncates, so callers first check that the file does not exist.
bool createEmpty(const QString& fileName, QString* error)
{
    QFile f(fileName);
    if (f.open(QIODevice::WriteOnly))
        return true;
    if (error)
        *error = f.errorString();
    return false;
}

} // namespace

namespace Diag {

QString DateTimeText(const QDateTime& moment, const QLocale& locale)
{
    // A bare time has no zone to show, so the zone letters are cut from the format: "HH:mm:ss t"
    // becomes "HH:mm:ss".
    static const QRegularExpression zone(QStringLiteral("\\s*t+"));
    const QString timeFormat = locale.timeFormat(QLocale::LongFormat).remove(zone).trimmed();
    return locale.toString(moment.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(moment.time(), timeFormat);
}

QString LogSeparator()
{
    return QString(89, QLatin1Char('-'));
}

} // namespace Diag

TVOXLogFile::TVOXLogFile(const QString& fileName, StartBlock startBlock, Clock clock)
    : m_fileName(fileName), m_startBlock(std::move(startBlock)), m_clock(std::move(clock))
{}

TVOXLogFile::~TVOXLogFile()
{
    setEnabled(false);
}

void TVOXLogFile::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    if (!on) {
        append({QString(), Diag::LogSeparator(),
                QStringLiteral("STOP APLIKACE v ") + Diag::DateTimeText(m_clock()),
                Diag::LogSeparator(), QString()});
        // The flag is cleared only after the stop block, since add would otherwise ignore it. The
        // explicit write is needed because add saves only at intervals.
        write(nullptr);
        m_enabled = false;
        return;
    }
    QString error;
    if (start(error))
        return;
    // start may fail in its final write, after it has already set the flag and filled the lines,
    // so both are reset here.
    m_enabled = false;
    m_lines.clear();
    MessageDialog(QStringLiteral("Chyba při startu logování ") + m_fileName +
                      QStringLiteral("\r\nVýpis je vypnut ...\r\n\r\n") + error,
                  MsgKind::Error, mbOk);
}

bool TVOXLogFile::start(QString& error)
{
    m_lines.clear();
    if (!QFile::exists(m_fileName)) {
        if (!createEmpty(m_fileName, &error))
            return false;
    } else {
        QFile f(m_fileName);
        if (!f.open(QIODevice::ReadOnly)) {
            error = f.errorString();
            return false;
        }
        // The earlier lines must be loaded because every write replaces the whole file. They
        // already carry their prefixes and are not formatted again.
        m_lines = textLines(QString::fromUtf8(f.readAll()));
        // An empty file reads as one empty line, which would otherwise stay at the top of the log.
        if (m_lines == QStringList{QString()})
            m_lines.clear();
    }
    m_enabled = true;
    append(m_startBlock(m_clock()));
    // The start block goes to the file at once, so that a run that dies early is still seen.
    return write(&error);
}

void TVOXLogFile::add(LogKind kind, const QString& text, bool force)
{
    if (!m_enabled)
        return;
    QString prefix = QStringLiteral("# ");
    if (kind != LogKind::Block)
        prefix += Diag::DateTimeText(m_clock()) + QStringLiteral(" [ ") + tag(kind) +
                  QStringLiteral(" ] ");
    QStringList lines = textLines(text);
    // Further lines of a text are indented by the width of the prefix, so they line up under the
    // first and only that one shows "# ", time and tag.
    const QString indent(prefix.size(), QLatin1Char(' '));
    for (qsizetype i = 0; i < lines.size(); ++i)
        lines[i].prepend(i == 0 ? prefix : indent);
    // A file deleted during the run reappears empty here; its lines return with the next write, as
    // they are still in memory.
    if (!QFile::exists(m_fileName))
        createEmpty(m_fileName, nullptr);
    m_lines.append(lines);
    m_sinceSave += int(lines.size());
    // The oldest lines go first: at 5003 lines the first three are dropped, and the next write
    // removes them from the file too.
    if (m_lines.size() > LineLimit)
        m_lines.remove(0, m_lines.size() - LineLimit);
    if (force || m_sinceSave >= SaveInterval)
        write(nullptr);
}

void TVOXLogFile::append(const QStringList& lines)
{
    for (const QString& line : lines)
        add(LogKind::Block, line);
}

bool TVOXLogFile::save()
{
    return m_enabled && write(nullptr);
}

bool TVOXLogFile::write(QString* error)
{
    // The count restarts even if the write fails, so the next automatic attempt comes after
    // another SaveInterval lines.
    m_sinceSave = 0;
    // QSaveFile writes to a temporary file and replaces the log only in commit, so a failed write
    // leaves the previous content in place.
    QSaveFile f(m_fileName);
    if (f.open(QIODevice::WriteOnly)) {
        for (const QString& line : std::as_const(m_lines))
            f.write(line.toUtf8() + '\n');
        if (f.commit())
            return true;
    }
    if (error)
        *error = f.errorString();
    return false;
}
