/*
 * Collects the program's identity at startup and runs the day's log for as long as the object
 * lives. The constructor derives names, version and title from the program file, creates the log
 * file object and routes the program's log messages to it through the log sink. The destructor
 * removes that route before the log is destroyed, and the log then writes its own stop block.
 */
#include "diagnostics/core/TVOXApplication.h"

#include "base/core/CommandLine.h"
#include "base/core/Conversions.h"

// Qt
#include <QDir>
#include <QFileInfo>

namespace {
TVOXApplication* g_instance = nullptr;
} // namespace

TVOXApplication::TVOXApplication(const QStringList& params, const QString& programFile,
                                 const QString& appDir, const TVOXWindows& windows,
                                 TVOXLogFile::Clock clock)
    : m_windows(windows), m_clock(std::move(clock))
{
    for (const QString& p : params)
        m_params.append(p.toUpper());
    const QFileInfo program(programFile);
    m_exeName = program.absoluteFilePath();
    m_exeDir = Conv::IncludeTrailingSeparator(program.absolutePath());
    m_exeExt = program.suffix().isEmpty() ? QString() : QLatin1Char('.') + program.suffix();
    m_version =
        Conv::FileVersionText(m_exeName, QStringLiteral("040504E2"), QStringLiteral("FileVersion"));
    if (m_version.isEmpty())
        m_version = QStringLiteral("0.0.0");
    const QString base = program.completeBaseName();
    // Only the first letter keeps its case: "SERSCOPE" becomes "Serscope", but "serScope" becomes
    // "serscope".
    m_title = base.left(1) + base.mid(1).toLower();

    const QString folder = Conv::IncludeTrailingSeparator(appDir) + QStringLiteral("Exceptions/");
    QDir().mkpath(folder);
    // The date is read once, so runs of the same day share a file and a run that passes midnight
    // stays in the file it began.
    const QString fileName = folder + base + QLatin1Char('_') +
                             m_clock().date().toString(QStringLiteral("yyyyMMdd")) +
                             QStringLiteral(".except");
    m_log = std::make_unique<TVOXLogFile>(
        fileName, [this](const QDateTime& now) { return startBlock(now); }, m_clock);
    g_instance = this;
    Diag::SetLogSink([this](LogKind kind, const QString& text) { m_log->add(kind, text); });
    // Enabling comes last because it calls startBlock at once, which reads the title, version and
    // program path set above.
    m_log->setEnabled(LoggingWanted(m_params));
}

TVOXApplication::~TVOXApplication()
{
    // If a later object has taken over the instance and the sink, both are left to it.
    if (g_instance == this) {
        g_instance = nullptr;
        Diag::SetLogSink({});
    }
}

TVOXApplication* TVOXApplication::instance()
{
    return g_instance;
}

bool TVOXApplication::IsLogSwitch(const QString& param)
{
    return ::IsLogSwitch(param);
}

bool TVOXApplication::LoggingWanted(const QStringList& params)
{
    const auto given = [&params](QLatin1String name) {
        return std::any_of(params.begin(), params.end(),
                           [name](const QString& p) { return p.toUpper() == name; });
    };
    // "/LOGFILE" wins when both switches are given, and the log is also on when neither is.
    return given(QLatin1String("/LOGFILE")) || !given(QLatin1String("/NOLOGFILE"));
}

QStringList TVOXApplication::startBlock(const QDateTime& now) const
{
    const QString separator = Diag::LogSeparator();
    // Each element becomes a log line of its own; the empty one at the end leaves a visual gap
    // before the first message.
    return {separator,
            QStringLiteral("START APLIKACE : ") + m_title + QStringLiteral(" v ") +
                Diag::DateTimeText(now),
            separator,
            QStringLiteral("PROCES    : ") + m_exeName,
            QStringLiteral("VERZE     : ") + m_version,
            QStringLiteral("UZIVATEL  : ") + m_windows.userName,
            QStringLiteral("POCITAC   : ") + m_windows.computerName,
            QStringLiteral("SYSTEM    : ") + m_windows.systemDescription,
            QStringLiteral("PROCESOR  : ") + Conv::ProcessorNameText(),
            QStringLiteral("CELKEM RAM: ") + m_windows.totalMemory,
            QStringLiteral("VOLNE RAM : ") + m_windows.freeMemory,
            separator,
            QString()};
}
