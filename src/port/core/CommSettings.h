#pragma once

#include "port/device/SerialDevice.h"

// Qt
#include <QString>
#include <QStringList>
// std
#include <array>

class IniFile;

// The four input lines in the order the settings and the waiting dialog list them.
enum ModemLine : int
{
    LineCts,
    LineDsr,
    LineDcd,
    LineRing,
    ModemLineCount
};
[[nodiscard]] bool LineActive(const ModemSignals& lines, ModemLine line);
[[nodiscard]] QString LineName(ModemLine line); // "CTS", "DSR", "DCD", "Ring"

// Conditions under which a send is held back, and what happens when the hold times out.
struct RestrictionSettings
{
    std::array<bool, ModemLineCount> blockWhenActive{};    // "Nevysílat při:"
    std::array<bool, ModemLineCount> sendOnlyWhenActive{}; // "Vysílat jen při:"
    bool timeoutOn = false;
    int hours = 0;
    int minutes = 0;
    int seconds = 30;
    bool sendOnTimeout = false; // "Ignorovat a odeslat"; otherwise "Zrušit odeslání"
    bool operator==(const RestrictionSettings&) const = default;

    [[nodiscard]] int timeoutSeconds() const { return hours * 3600 + minutes * 60 + seconds; }
    // Whether any of the eight switches is on.
    [[nodiscard]] bool dependsOnLines() const;
    [[nodiscard]] bool blocks(const ModemSignals& lines) const;
};

// What Enter sends in terminal mode, and what "Přidat konec řádku" adds to a text send.
enum class LineEnd
{
    Cr,
    Lf,
    CrLf
};

// The terminal's part of the communication settings.
struct TerminalOptions
{
    LineEnd enter = LineEnd::Cr;
    bool echo = false; // typed characters are shown in the terminal too
    bool operator==(const TerminalOptions&) const = default;
};

// The values of the communication settings dialog; one port profile.
struct CommSettings
{
    LineSettings line;
    // A second port listened to beside the first one ("S" blocks); empty for none.
    QString port2;
    // Bytes received on one of the two ports are written to the other.
    bool forward = false;
    int receiveTimeout = 20; // ms
    bool rts = true;
    bool dtr = false;
    RestrictionSettings restrictions;
    TerminalOptions terminal;
    // "Po odpojení znovu otevřít": a port that hangs up, is missing or busy is opened again
    // once it returns.
    bool reconnect = false;
    // The script run while the port is open (CPSET_Skript); empty for none.
    QString script;
    bool operator==(const CommSettings&) const = default;
};

namespace Comm {

inline constexpr int MaxReceiveTimeout = 65535;

[[nodiscard]] const QStringList& BaudRates();
// The rates given by number: all but "Custom" (what the command line takes).
[[nodiscard]] QStringList NumberedBaudRates();
[[nodiscard]] const QStringList& DataBits();
[[nodiscard]] const QStringList& StopBits();
[[nodiscard]] const QStringList& Parities();
[[nodiscard]] const QStringList& FlowControls();
// "CR", "LF", "CR LF", in the order of LineEnd.
[[nodiscard]] const QStringList& LineEnds();
[[nodiscard]] QByteArray LineEndBytes(LineEnd end);
// Whether a baud rate typed instead of chosen can be tried on a port: a whole number of bits
// per second above 0.
[[nodiscard]] bool IsTypedBaudRate(const QString& rate);

// The defaults of a new profile; the port is COM1 when listed, else the first listed port.
[[nodiscard]] CommSettings DefaultSettings(const QStringList& ports);

// Reads a profile section. A missing, unreadable or out-of-range value gives the default; a
// list value that is not one of its items keeps the one in current, except a port typed as a
// network port or as the path of an existing device and a typed baud rate, which are kept as
// typed.
[[nodiscard]] CommSettings ReadProfile(const IniFile& file, const QString& section,
                                       const QStringList& ports, const CommSettings& current);
// The port a profile section names, as written (the default when it names none).
[[nodiscard]] QString ProfilePortName(const IniFile& file, const QString& section);
// Writes the 23 keys into the section where it stands, keeping its other keys; a new section is
// added at the end with the keys in their fixed order. The keys of the second port, of the
// reconnect switch, of the script and of the terminal options are written once they were used
// (set, or already in the section).
bool WriteProfile(IniFile& file, const QString& section, const CommSettings& settings);

// The line settings to put on the port: a name that is not known gives 9600 bit/s (a typed
// rate is kept), 8 data bits, 1 stop bit, no parity or "Custom" flow.
[[nodiscard]] LineSettings PortLineSettings(const LineSettings& line);

// The system's ports followed by the AddPorts entries of the program settings whose value
// is "TRUE" in any letter case.
[[nodiscard]] QStringList PortList(const QStringList& systemPorts, const IniFile& settings);

// The caption of the port group once settings are applied.
[[nodiscard]] QString GroupCaption(const QString& profile);

} // namespace Comm
