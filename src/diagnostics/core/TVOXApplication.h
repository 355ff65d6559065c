#pragma once

#include "diagnostics/core/TVOXLogFile.h"
#include "diagnostics/core/TVOXWindows.h"

// Qt
#include <QString>
#include <QStringList>
// std
#include <memory>

// The program-wide diagnostics: the program's identity, the computer's description and the
// day's application log. Created before any window and destroyed after the last one; the log
// is on unless the parameters switch it off.
class TVOXApplication
{
public:
    // params: the command-line parameters without the program name. appDir: the folder of the
    // program's side files, which holds the folder "Exceptions".
    TVOXApplication(const QStringList& params, const QString& programFile, const QString& appDir,
                    const TVOXWindows& windows,
                    TVOXLogFile::Clock clock = &QDateTime::currentDateTime);
    ~TVOXApplication();
    TVOXApplication(const TVOXApplication&) = delete;
    TVOXApplication& operator=(const TVOXApplication&) = delete;

    // The running program's diagnostics; null before they start and after they end.
    [[nodiscard]] static TVOXApplication* instance();

    // "/LOGFILE" turns the log on, otherwise "/NOLOGFILE" turns it off (any letter case).
    [[nodiscard]] static bool IsLogSwitch(const QString& param);
    [[nodiscard]] static bool LoggingWanted(const QStringList& params);

    [[nodiscard]] TVOXLogFile& log() { return *m_log; }
    [[nodiscard]] const TVOXLogFile& log() const { return *m_log; }
    [[nodiscard]] const TVOXWindows& windows() const { return m_windows; }
    [[nodiscard]] QDateTime now() const { return m_clock(); }

    [[nodiscard]] const QStringList& params() const { return m_params; } // upper case
    [[nodiscard]] const QString& exeName() const { return m_exeName; }
    [[nodiscard]] const QString& exeDir() const { return m_exeDir; } // trailing '/'
    [[nodiscard]] const QString& exeExt() const { return m_exeExt; }
    // The four numbers of the file version; "0.0.0" without version information.
    [[nodiscard]] const QString& version() const { return m_version; }
    // The title derived from the program file's name ("Serscope"), and that title with a blank
    // and the version.
    [[nodiscard]] const QString& title() const { return m_title; }
    [[nodiscard]] QString titleAndVersion() const { return m_title + QLatin1Char(' ') + m_version; }

private:
    QStringList startBlock(const QDateTime& now) const;

    TVOXWindows m_windows;
    TVOXLogFile::Clock m_clock;
    QStringList m_params;
    QString m_exeName;
    QString m_exeDir;
    QString m_exeExt;
    QString m_version;
    QString m_title;
    std::unique_ptr<TVOXLogFile> m_log;
};
