#pragma once

// Qt
#include <QString>

class IniFile;

namespace App {

// The folder of the program's side files, with a trailing '/'.
[[nodiscard]] QString AppDir();
// Sets the folder (start-up and tests); a trailing '/' is added when missing.
void SetAppDir(const QString& dir);
// The program's own folder when it is writable, otherwise the user's data folder (created).
[[nodiscard]] QString DetermineAppDir(const QString& programDir);
// The same folder, without creating anything (for readers that run beside the program).
[[nodiscard]] QString FindAppDir(const QString& programDir);

// dir + relativeName ('/' between folders), each part as spelled when it exists, otherwise an
// existing entry spelled in another letter case (files copied from Windows), otherwise as
// spelled. dir ends with '/'.
[[nodiscard]] QString PathIgnoringCase(const QString& dir, const QString& relativeName);
// A side file of the program in AppDir, found as PathIgnoringCase finds it.
[[nodiscard]] QString SideFilePath(const QString& relativeName);

// SerScope.INI in AppDir, open from start to end. OpenProgramSettings reads it again from
// the current AppDir.
[[nodiscard]] IniFile& ProgramSettings();
void OpenProgramSettings();
// Counts the openings of ProgramSettings, so copies of its values know when to read it again.
[[nodiscard]] int ProgramSettingsGeneration();

} // namespace App
