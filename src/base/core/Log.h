#pragma once

// Qt
#include <QString>
// std
#include <functional>

// Kinds of log entries; every kind but Block carries the date, the time and a tag.
enum class LogKind : int
{
    Block = 0,     // lines of the start and stop blocks
    Info = 1,      // "INFO  ": errors inside the exception handling itself
    Error = 2,     // "CHYBA "
    Exception = 3, // "VYJIMKA ": exception reports
    Enter = 4,     // "VSTUP "
    Leave = 5,     // "OPUSTENI "
    Note = 6       // "POPIS ": the user's note to an exception
};

namespace Diag {
// Receives every entry written through Log; installed by the diagnostics at start.
using LogSink = std::function<void(LogKind kind, const QString& text)>;
// Installs the sink and returns the previous one; an empty sink drops entries.
LogSink SetLogSink(LogSink sink);
// Adds an entry to the running program's log; nothing happens while no sink is installed.
void Log(LogKind kind, const QString& text);
} // namespace Diag
