/*
 * Keeps the side-file folder and one shared settings object in function-local statics. The
 * settings path is built from the folder at the moment of opening, so SetAppDir has to run before
 * the first call of ProgramSettings or ProgramSettingsGeneration; a later folder change reaches
 * the settings only through OpenProgramSettings.
 */
#include "app/core/AppDir.h"

#include "app/core/IniFile.h"
#include "capture/core/Conversions.h"

// Qt
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
// std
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
    const QFileInfo info(programDir);
    if (info.isDir() && info.isWritable())
        return Conv::IncludeTrailingSeparator(programDir);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    return Conv::IncludeTrailingSeparator(data);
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
    // Assigning the new object destroys the previous one, so references obtained earlier from
    // ProgramSettings must not be used after this call.
    settingsValue() = std::make_unique<IniFile>(AppDir() + QStringLiteral("SerScope.INI"));
    ++generationValue();
}

int ProgramSettingsGeneration()
{
    if (!settingsValue())
        OpenProgramSettings();
    return generationValue();
}

} // namespace App
