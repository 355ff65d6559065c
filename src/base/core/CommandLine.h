#pragma once

// Qt
#include <QString>
#include <QStringList>

// What the command line asks for. The older forms stay as they were: a data file to open,
// "logtofile MIN FILE" and the log switches "/LOGFILE" and "/NOLOGFILE" are parameters.
struct CommandLineOptions
{
    QString port;            // -p, --port: opened at start
    QString baudRate;        // -b, --baud
    QString profile;         // --profile
    QString record;          // -r, --record
    int splitMinutes = 0;    // --split: a new recording file every so many minutes (0: one file)
    QString textLog;         // --text-log
    QString frames;          // --frames: a capture file whose frames are listed, no window
    QString defs;            // --defs: the protocol definitions for --frames
    QString script;          // --script: run instead of the profile's script
    qint64 maxStoreMiB = -1; // --max-store: the store's bound for this run; -1: the setting
    bool headless = false;
    bool reconnect = false;
    // The parameters, in their order (the log switches among them).
    QStringList params;

    // The start-up task's parameters: "LOGTOFILE", the period and the file of --record,
    // otherwise the parameters without the log switches.
    [[nodiscard]] QStringList startParams() const;
};

// "/LOGFILE" or "/NOLOGFILE" in any letter case.
[[nodiscard]] bool IsLogSwitch(const QString& param);

struct CommandLine
{
    enum class Outcome
    {
        Run,
        Help,
        Version,
        Error // an unknown option or a bad value
    };
    Outcome outcome = Outcome::Run;
    CommandLineOptions options;
    // Printed before the program ends: the help, the version, or the reason with the usage.
    QString text;

    // 0 after the help and the version, 2 after an error.
    [[nodiscard]] int exitCode() const { return outcome == Outcome::Error ? 2 : 0; }
};

// Parses the arguments (the program name first) with GNU-style options. --baud takes the
// rates of baudRates and any other positive whole number (the device tells whether it takes
// it). The help's and the errors' texts are in the language of the installed Qt translation;
// a QCoreApplication must exist.
[[nodiscard]] CommandLine ParseCommandLine(const QStringList& arguments,
                                           const QStringList& baudRates);

// The reason for a bad command line as the program ends with it: the reason, the usage and
// exit code 2.
[[nodiscard]] CommandLine CommandLineError(const QString& reason);

// Writes the outcome's text to stdout (help, version) or stderr (error).
void PrintCommandLineOutcome(const CommandLine& line);
