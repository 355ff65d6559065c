#pragma once

#include "base/core/CommandLine.h"
#include "base/core/InstanceLock.h"

// std
#include <memory>
#include <optional>

class HeadlessDialogs;
class TextLog;
class THlavni;
class TVOXDebug;

// Reads the command line before the application object exists, so that the help, the version
// and a bad command line need no display: a QCoreApplication of its own parses it, with Qt's
// Czech texts.
[[nodiscard]] CommandLine ReadCommandLine(int argc, char* argv[]);

// The program run as its command line asks: the port's options for this run, the text log,
// and the headless mode, in which no window is shown, no dialog opens (messages go to stderr
// and the application log), nothing is written into SerScope.INI or PortProfiles.INI, the
// capture store is a file of the port's own and the lock is the port's, so that recorders
// of different ports and the window run side by side.
class CommandLineRun
{
public:
    // Before the application object: the headless mode draws offscreen, needing no display.
    static void ChoosePlatform(const CommandLineOptions& options);
    // After the program's own dialogs are installed; the headless mode puts its own in place.
    explicit CommandLineRun(const CommandLineOptions& options);
    ~CommandLineRun();
    CommandLineRun(const CommandLineRun&) = delete;
    CommandLineRun& operator=(const CommandLineRun&) = delete;

    // Headless: the error report is written to stderr instead of its dialog.
    void reportErrorsTo(TVOXDebug& debug) const;
    // Once AppDir is known: checks the profile named, takes the lock (the program's or the
    // port's), opens ProgramSettings and hands the port's options to the start-up. Returns
    // the exit code when the program must end.
    [[nodiscard]] std::optional<int> prepare();
    // The capture store's file for the main window; empty for the window's own.
    [[nodiscard]] QString storeFile() const;
    // Once the main window exists: opens the text log and, headless, ends with exit code 1
    // when the port could not be opened and is not awaited. Returns the exit code when the
    // program must end.
    [[nodiscard]] std::optional<int> start(THlavni& window);
    // Starts the start-up task of the command line's parameters; a recording of --record or
    // of the headless mode starts at once, before any block is stored.
    void startTasks(THlavni& window) const;

    // A termination request: the bytes the port delivered until now become their blocks
    // (recorded and logged) before the window goes.
    static void StoreLastBlocks(THlavni& window);

private:
    CommandLineOptions m_options;
    std::unique_ptr<HeadlessDialogs> m_dialogs;
    InstanceLock m_lock;
    QString m_port; // the port a headless run records
    std::unique_ptr<TextLog> m_textLog;
};
