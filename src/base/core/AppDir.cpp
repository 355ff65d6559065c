/*
 * Chooses the folder for side files, resolves names in it without regard to letter case and holds
 * the one settings object. A folder that was found takes effect only when it is given to
 * SetAppDir. The settings are opened on first use from the folder set at that time, and each
 * opening raises a counter by which holders of copied values notice the change.
 */
#include "base/core/AppDir.h"

#include "base/core/Conversions.h"
#include "base/core/IniFile.h"

// Qt
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
// std
#include <algorithm>
#include <memory>

namespace App {

namespace {
QString& appDirValue()
{
    static QString dir;
    return dir;
}
std::unique_ptr<IniFile>& settingsValue()
{
    static std::unique_ptr<IniFile> settings;
    return settings;
}
int& generationValue()
{
    static int generation = 0;
    return generation;
}
} // namespace

QString AppDir()
{
    return appDirValue();
}

void SetAppDir(const QString& dir)
{
    appDirValue() = Conv::IncludeTrailingSeparator(dir);
}

QString DetermineAppDir(const QString& programDir)
{
    const QString dir = FindAppDir(programDir);
    QDir().mkpath(dir);
    return dir;
}

QString FindAppDir(const QString& programDir)
{
    const QFileInfo info(programDir);
    if (info.isDir() && info.isWritable())
        return Conv::IncludeTrailingSeparator(programDir);
    return Conv::IncludeTrailingSeparator(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

// Resolves from the outermost folder inwards, since each part is looked up in the path built so
// far. With /d/ as dir and LOGS/a.txt on disk, the name logs/A.txt gives /d/LOGS/a.txt.
QString PathIgnoringCase(const QString& dir, const QString& relativeName)
{
    QString path = dir;
    const QStringList parts = relativeName.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            path += QLatin1Char('/');
        const QString& part = parts.at(i);
        if (!QFileInfo::exists(path + part)) {
            // Sorted, so that of several spellings the same one is always taken.
            const QStringList entries = QDir(path).entryList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
            const auto found =
                std::find_if(entries.begin(), entries.end(), [&part](const QString& e) {
                    return e.compare(part, Qt::CaseInsensitive) == 0;
                });
            if (found != entries.end()) {
                path += *found;
                continue;
            }
        }
        // Reached for an exact match and for a part not found in any spelling, so the result can
        // also name a file yet to be created.
        path += part;
    }
    return path;
}

QString SideFilePath(const QString& relativeName)
{
    return PathIgnoringCase(AppDir(), relativeName);
}

IniFile& ProgramSettings()
{
    auto& settings = settingsValue();
    if (!settings)
        OpenProgramSettings();
    return *settings;
}

void OpenProgramSettings()
{
    // The previous object is destroyed here, which ends the validity of references taken from
    // ProgramSettings.
    settingsValue() = std::make_unique<IniFile>(SideFilePath(QStringLiteral("SerScope.INI")));
    ++generationValue();
}

int ProgramSettingsGeneration()
{
    // Opening first makes the count at least 1, so a copy that starts with generation 0 is seen as
    // outdated.
    if (!settingsValue())
        OpenProgramSettings();
    return generationValue();
}

} // namespace App
