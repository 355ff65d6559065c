/*
 * Converts the communication settings between INI keys and CommSettings, and holds the lists of
 * names each setting may take. ReadProfile matches a section against these lists and ranges and
 * falls back to a default or to the current value; WriteProfile stores the same keys;
 * PortLineSettings replaces unknown names once more before the values go to the port. The list
 * strings are both what is stored and what is compared, so changing one changes the file format.
 * The line names and line ends are looked up by enum value, so their order must follow the enums.
 */
#include "port/core/CommSettings.h"

#include "base/core/Conversions.h"
#include "base/core/IniFile.h"
#include "port/device/NetPortName.h"

// Qt
#include <QFileInfo>

// std
#include <algorithm>

namespace {

// These names are the stored format: a renamed key would make existing profiles fall back to
// defaults for that setting.
const QString kPort = QStringLiteral("CPSET_PORT");
const QString kPort2 = QStringLiteral("CPSET_PORT2");
const QString kForward = QStringLiteral("CPSET_Preposilat");
const QString kBaud = QStringLiteral("CPSET_BAUD");
const QString kDataBits = QStringLiteral("CPSET_DATAB");
const QString kStopBits = QStringLiteral("CPSET_STOPB");
const QString kParity = QStringLiteral("CPSET_PARITA");
const QString kFlow = QStringLiteral("CPSET_FLOW");
const QString kTimeout = QStringLiteral("CPSET_TIMEOUT");
const QString kRts = QStringLiteral("CPSET_RTS");
const QString kDtr = QStringLiteral("CPSET_DTR");
// The two prefixes are completed with LineName(), giving for example CPSET_NevysilatPri_CTS, so
// there is one key for each line.
const QString kBlockPrefix = QStringLiteral("CPSET_NevysilatPri_");
const QString kOnlyPrefix = QStringLiteral("CPSET_VysilatPri_");
const QString kTimeoutOn = QStringLiteral("CPSET_OmezTimeout");
const QString kHours = QStringLiteral("CPSET_OmezTimeOutHod");
const QString kMinutes = QStringLiteral("CPSET_OmezTimeOutMin");
const QString kSeconds = QStringLiteral("CPSET_OmezTimeOutSec");
const QString kCancel = QStringLiteral("CPSET_OmezZrusit");
const QString kSend = QStringLiteral("CPSET_OmezOdeslat");
const QString kTermEnter = QStringLiteral("CPSET_TermEnter");
const QString kTermEcho = QStringLiteral("CPSET_TermEcho");
const QString kReconnect = QStringLiteral("CPSET_ZnovuOtevrit");
const QString kScript = QStringLiteral("CPSET_Skript");

// The item of items equal to text, or an empty string.
QString findItem(const QStringList& items, const QString& text, Qt::CaseSensitivity cs)
{
    for (const QString& item : items) {
        if (item.compare(text, cs) == 0)
            return item;
    }
    // An empty result stands for "not found", which works because the lists searched are not
    // expected to hold an empty item.
    return {};
}

// Reads a list value in two steps: a missing key is replaced by defaultValue, and the result must
// then be found in items, otherwise current is returned. The default is checked too, so a default
// port that is not listed also gives current.
QString readItem(const IniFile& file, const QString& section, const QString& key,
                 const QStringList& items, const QString& defaultValue, const QString& current,
                 Qt::CaseSensitivity cs = Qt::CaseInsensitive)
{
    const QString found = findItem(items, file.readString(section, key, defaultValue), cs);
    // The list's own spelling is returned, not the file's: a stored "none" becomes "None", which
    // the later exact comparisons need.
    return found.isEmpty() ? current : found;
}

// Reads a number from 0 to maximum, both included. A value outside is replaced by the default, not
// moved to the nearest limit: with a maximum of 59 and a default of 30, a stored 75 gives 30.
int readRanged(const IniFile& file, const QString& section, const QString& key, int maximum,
               int defaultValue)
{
    const qint64 value = file.readInteger(section, key, defaultValue);
    // The range is tested on the 64-bit value, so a huge number cannot wrap into the range when it
    // is narrowed to int.
    return value >= 0 && value <= maximum ? int(value) : defaultValue;
}

// A port name typed in the port box that is kept although it is not listed: a network port,
// or the path of a device that exists.
bool typedPort(const QString& name)
{
    // A plain name without a slash is not looked up on the disk, so it has to be in the port list
    // to be accepted.
    return NetPort::IsNetworkName(name) ||
           (name.contains(QLatin1Char('/')) && QFileInfo::exists(name));
}

// The port key as read into the port box: typed names are kept, listed ones are matched.
QString readPort(const IniFile& file, const QString& section, const QString& key,
                 const QStringList& items, const QString& defaultValue, const QString& current)
{
    // Unlike the other list values, ports are matched with regard to letter case.
    const QString port = file.readString(section, key, defaultValue);
    return typedPort(port)
               ? port
               : readItem(file, section, key, items, defaultValue, current, Qt::CaseSensitive);
}

// The comparison is exact, letter case included.
QString knownOr(const QStringList& items, const QString& name, const QString& fallback)
{
    return items.contains(name) ? name : fallback;
}

} // namespace

// The lines without a return of their own, LineRing and the count value, end at the ring signal,
// so callers pass real lines only.
bool LineActive(const ModemSignals& lines, ModemLine line)
{
    switch (line) {
    case LineCts:
        return lines.cts;
    case LineDsr:
        return lines.dsr;
    case LineDcd:
        return lines.dcd;
    case LineRing:
    case ModemLineCount:
        break;
    }
    return lines.ring;
}

QString LineName(ModemLine line)
{
    // In the order of ModemLine, which indexes the array. The names are also the endings of the
    // restriction keys, so rewording one would lose the stored switches for that line.
    static const std::array<QString, ModemLineCount> names{
        QStringLiteral("CTS"), QStringLiteral("DSR"), QStringLiteral("DCD"),
        QStringLiteral("Ring")};
    return names.at(size_t(line));
}

bool RestrictionSettings::dependsOnLines() const
{
    const auto on = [](bool b) { return b; };
    return std::any_of(blockWhenActive.begin(), blockWhenActive.end(), on) ||
           std::any_of(sendOnlyWhenActive.begin(), sendOnlyWhenActive.end(), on);
}

// Each line is tested against both of its switches and one failed condition is enough. With "block
// on CTS" and "only on DSR" set, a send passes when CTS is off and DSR is on. Both switches on for
// the same line block in either state.
bool RestrictionSettings::blocks(const ModemSignals& lines) const
{
    for (int i = 0; i < ModemLineCount; ++i) {
        const bool active = LineActive(lines, ModemLine(i));
        if ((blockWhenActive[size_t(i)] && active) || (sendOnlyWhenActive[size_t(i)] && !active))
            return true;
    }
    return false;
}

namespace Comm {

const QStringList& BaudRates()
{
    // In ascending order: the rates of USB adapters among the classic ones.
    static const QStringList list{
        "Custom", "110",    "300",    "600",     "1200",    "2400",    "4800",   "9600",   "14400",
        "19200",  "38400",  "56000",  "57600",   "115200",  "128000",  "230400", "256000", "460800",
        "500000", "576000", "921600", "1000000", "1500000", "2000000", "3000000"};
    return list;
}

// The number must also print back to the same text, so "9600" passes while "09600" and "+9600" are
// turned down although they parse. "Custom", an empty text and a number too big for int fail at
// the conversion.
bool IsTypedBaudRate(const QString& rate)
{
    bool ok = false;
    const int value = rate.toInt(&ok);
    return ok && value > 0 && rate == QString::number(value);
}

const QStringList& LineEnds()
{
    // The position of an item is its LineEnd value: ReadProfile casts the index to the enum and
    // WriteProfile does the reverse.
    static const QStringList list{"CR", "LF", "CR LF"};
    return list;
}

QByteArray LineEndBytes(LineEnd end)
{
    switch (end) {
    case LineEnd::Lf:
        return QByteArrayLiteral("\n");
    case LineEnd::CrLf:
        return QByteArrayLiteral("\r\n");
    case LineEnd::Cr:
        break;
    }
    return QByteArrayLiteral("\r");
}

// Works on a copy, so the shared list keeps its "Custom" entry.
QStringList NumberedBaudRates()
{
    QStringList rates = BaudRates();
    rates.removeAll(QStringLiteral("Custom"));
    return rates;
}

const QStringList& DataBits()
{
    static const QStringList list{"5", "6", "7", "8"};
    return list;
}

const QStringList& StopBits()
{
    static const QStringList list{"1", "1.5", "2"};
    return list;
}

const QStringList& Parities()
{
    static const QStringList list{"None", "Odd", "Even", "Mark", "Space"};
    return list;
}

const QStringList& FlowControls()
{
    static const QStringList list{"Hardware", "Software", "None", "Custom"};
    return list;
}

// When ports is empty, the port name built into the settings stays, listed or not.
CommSettings DefaultSettings(const QStringList& ports)
{
    CommSettings settings;
    if (!ports.contains(settings.line.port) && !ports.isEmpty())
        settings.line.port = ports.first();
    return settings;
}

// Builds the result from fresh defaults; current serves only as the fallback for list values that
// match nothing. A broken number or switch therefore does not inherit from the settings shown
// before.
CommSettings ReadProfile(const IniFile& file, const QString& section, const QStringList& ports,
                         const CommSettings& current)
{
    const CommSettings defaults;
    CommSettings s;
    s.line.port = readPort(file, section, kPort, ports, defaults.line.port, current.line.port);
    // The second port's list starts with an empty entry: a missing or empty key means none.
    s.port2 = file.readString(section, kPort2, QString()).isEmpty()
                  ? QString()
                  : readPort(file, section, kPort2, ports, QString(), current.port2);
    s.forward = file.readBool(section, kForward, defaults.forward);
    // A typed rate is tried before the list, so "12345" is kept as it is, while "custom" goes on
    // to the list and comes back as "Custom".
    const QString baud = file.readString(section, kBaud, defaults.line.baudRate);
    s.line.baudRate = IsTypedBaudRate(baud)
                          ? baud
                          : readItem(file, section, kBaud, BaudRates(), defaults.line.baudRate,
                                     current.line.baudRate);
    s.line.dataBits = readItem(file, section, kDataBits, DataBits(), defaults.line.dataBits,
                               current.line.dataBits);
    s.line.stopBits = readItem(file, section, kStopBits, StopBits(), defaults.line.stopBits,
                               current.line.stopBits);
    s.line.parity =
        readItem(file, section, kParity, Parities(), defaults.line.parity, current.line.parity);
    s.line.flowControl = readItem(file, section, kFlow, FlowControls(), defaults.line.flowControl,
                                  current.line.flowControl);
    s.receiveTimeout =
        readRanged(file, section, kTimeout, MaxReceiveTimeout, defaults.receiveTimeout);
    s.rts = file.readBool(section, kRts, defaults.rts);
    s.dtr = file.readBool(section, kDtr, defaults.dtr);

    RestrictionSettings& r = s.restrictions;
    const RestrictionSettings& d = defaults.restrictions;
    // One index serves the name, the key and both arrays, so a switch cannot end up at another
    // line.
    for (int i = 0; i < ModemLineCount; ++i) {
        const QString name = LineName(ModemLine(i));
        r.blockWhenActive[size_t(i)] =
            file.readBool(section, kBlockPrefix + name, d.blockWhenActive[size_t(i)]);
        r.sendOnlyWhenActive[size_t(i)] =
            file.readBool(section, kOnlyPrefix + name, d.sendOnlyWhenActive[size_t(i)]);
    }
    r.timeoutOn = file.readBool(section, kTimeoutOn, d.timeoutOn);
    // The parts are checked separately: 24 hours gives the default 0 without touching the minutes
    // and seconds.
    r.hours = readRanged(file, section, kHours, 23, d.hours);
    r.minutes = readRanged(file, section, kMinutes, 59, d.minutes);
    r.seconds = readRanged(file, section, kSeconds, 59, d.seconds);
    // The two radio buttons: sending wins only when it alone is chosen.
    const bool send = file.readBool(section, kSend, d.sendOnTimeout);
    // The default for the cancel key is the opposite of send, so a section holding just the send
    // key set to true still sends. With both keys true, or both false, the send is cancelled.
    r.sendOnTimeout = send && !file.readBool(section, kCancel, !send);
    const qsizetype enter = LineEnds().indexOf(
        findItem(LineEnds(), file.readString(section, kTermEnter, QString()), Qt::CaseInsensitive));
    // A missing or unknown name is not in the list, so its index is -1 and the default is taken.
    s.terminal.enter = enter < 0 ? defaults.terminal.enter : LineEnd(enter);
    s.terminal.echo = file.readBool(section, kTermEcho, defaults.terminal.echo);
    s.reconnect = file.readBool(section, kReconnect, defaults.reconnect);
    s.script = file.readString(section, kScript);
    return s;
}

// Takes the name without matching it to the listed ports, so it can name a port that is not
// present now.
QString ProfilePortName(const IniFile& file, const QString& section)
{
    return file.readString(section, kPort, CommSettings{}.line.port);
}

bool WriteProfile(IniFile& file, const QString& section, const CommSettings& s)
{
    const RestrictionSettings& r = s.restrictions;
    // In place: the section keeps its position and the keys it holds besides these; a new
    // section gets the keys in their fixed order.
    file.beginBatch();
    // The order of the writes from here on is the order of the keys in a new section.
    file.writeString(section, kPort, s.line.port);
    // A profile of one port keeps the keys it always had.
    if (!s.port2.isEmpty() || s.forward || file.valueExists(section, kPort2) ||
        file.valueExists(section, kForward)) {
        // Both keys are written even when only one is set. Once they exist they are written with
        // empty or false values too, otherwise a removed second port would come back at the next
        // read.
        file.writeString(section, kPort2, s.port2);
        file.writeBool(section, kForward, s.forward);
    }
    file.writeString(section, kBaud, s.line.baudRate);
    file.writeString(section, kDataBits, s.line.dataBits);
    file.writeString(section, kStopBits, s.line.stopBits);
    file.writeString(section, kParity, s.line.parity);
    file.writeString(section, kFlow, s.line.flowControl);
    file.writeInteger(section, kTimeout, s.receiveTimeout);
    file.writeBool(section, kRts, s.rts);
    file.writeBool(section, kDtr, s.dtr);
    // Two loops rather than one, so that the blocking keys of the four lines stand together before
    // the "only" keys.
    for (int i = 0; i < ModemLineCount; ++i)
        file.writeBool(section, kBlockPrefix + LineName(ModemLine(i)),
                       r.blockWhenActive[size_t(i)]);
    for (int i = 0; i < ModemLineCount; ++i)
        file.writeBool(section, kOnlyPrefix + LineName(ModemLine(i)),
                       r.sendOnlyWhenActive[size_t(i)]);
    file.writeBool(section, kTimeoutOn, r.timeoutOn);
    file.writeInteger(section, kHours, r.hours);
    file.writeInteger(section, kMinutes, r.minutes);
    file.writeInteger(section, kSeconds, r.seconds);
    // The two keys are written as opposites, a pair that ReadProfile turns back into the same
    // choice.
    file.writeBool(section, kCancel, !r.sendOnTimeout);
    file.writeBool(section, kSend, r.sendOnTimeout);
    // As the second port's keys: written once they were set.
    if (s.terminal != TerminalOptions{} || file.valueExists(section, kTermEnter) ||
        file.valueExists(section, kTermEcho)) {
        // The name is found by the enum's value, the reverse of the lookup in ReadProfile.
        file.writeString(section, kTermEnter, LineEnds().at(int(s.terminal.enter)));
        file.writeBool(section, kTermEcho, s.terminal.echo);
    }
    if (s.reconnect || file.valueExists(section, kReconnect))
        file.writeBool(section, kReconnect, s.reconnect);
    if (!s.script.isEmpty() || file.valueExists(section, kScript))
        file.writeString(section, kScript, s.script);
    // The caller learns the outcome of the batch as a whole.
    return file.endBatch();
}

// Works on a copy, so the profile keeps the text it was given even where the port gets a
// substitute.
LineSettings PortLineSettings(const LineSettings& line)
{
    LineSettings out = line;
    // "12345" is kept as typed and "Custom" passes as a list item; a text such as "fast" becomes
    // 9600.
    if (!IsTypedBaudRate(line.baudRate))
        out.baudRate = knownOr(BaudRates(), line.baudRate, QStringLiteral("9600"));
    out.dataBits = knownOr(DataBits(), line.dataBits, QStringLiteral("8"));
    out.stopBits = knownOr(StopBits(), line.stopBits, QStringLiteral("1"));
    out.parity = knownOr(Parities(), line.parity, QStringLiteral("None"));
    out.flowControl = knownOr(FlowControls(), line.flowControl, QStringLiteral("Custom"));
    return out;
}

// The system's ports keep their order and come first, which matters to DefaultSettings when it
// takes the first port of such a list.
QStringList PortList(const QStringList& systemPorts, const IniFile& settings)
{
    QStringList ports = systemPorts;
    const QString section = QStringLiteral("AddPorts");
    // In this section the key is the port's name and the value its switch. A name already in the
    // list is skipped, so it does not appear twice.
    for (const QString& name : settings.keys(section)) {
        const QString value = settings.readString(section, name, QStringLiteral("FALSE"));
        if (Conv::CzechUpperCase(value) == QLatin1String("TRUE") && !ports.contains(name))
            ports.append(name);
    }
    return ports;
}

QString GroupCaption(const QString& profile)
{
    return QStringLiteral("RS232 ;   Zvolená předvolba: ") + profile;
}

} // namespace Comm
