#pragma once

// Qt
#include <QString>

class IniFile;

// What the command line asks of the port for one run. The profile, port and baud rate are
// used instead of the stored ones without being written anywhere.
struct CommStartOptions
{
    QString profile;        // chosen instead of the last profile; empty: the last profile
    QString port;           // empty: the profile's port
    QString baudRate;       // empty: the profile's rate
    bool open = false;      // opened at start whatever Booleans/Open holds, which stays as it is
    bool reconnect = false; // awaited and reopened whatever the profile's switch says
    QString script;         // run instead of the profile's script; empty: the profile's
};

// How the port came out of the start-up.
enum class PortStartState
{
    Closed,
    Open,
    Awaited // could not be opened and is awaited (reconnect on)
};

// The options are set by the program entry before the main window starts the communication
// settings; the start-up leaves its outcome here.
namespace CommStart {
void SetOptions(const CommStartOptions& options);
[[nodiscard]] const CommStartOptions& Options();
void SetState(PortStartState state);
[[nodiscard]] PortStartState State();

// The section of profiles named name without regard to letter case, empty when there is none.
[[nodiscard]] QString FindProfile(const IniFile& profiles, const QString& name);
} // namespace CommStart
