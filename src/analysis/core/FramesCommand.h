#pragma once

// Qt
#include <QStringList>
// std
#include <optional>

class QTextStream;

namespace Analysis {

// Exit codes of the frame listing.
enum FramesExit
{
    FramesListed = 0,
    FramesUnreadable = 1, // the data file or the definitions cannot be read
    FramesUsage = 2,      // the arguments are wrong
    FramesDamaged = 3     // a frame's check is "Chyba"
};

// `SerScope --frames FILE.SSC [--defs FILE]`: prints the frame list of a data file (the list
// of the window "Rámce", as "Uložit CSV" writes it) to standard output and returns the exit
// code, without a display, a window, the program's lock or any file in the program's folder.
// The definitions are AddrPair.def of the program's folder (SERSCOPE_APPDIR or the program's
// own), or --defs. Nothing when the arguments do not name --frames: the program starts as
// usual.
[[nodiscard]] std::optional<int> RunFramesCommand(int& argc, char** argv);

// The command on the arguments after the program's name; appDir holds the default
// AddrPair.def.
[[nodiscard]] int FramesCommand(const QStringList& arguments, const QString& appDir,
                                QTextStream& out, QTextStream& err);

} // namespace Analysis
