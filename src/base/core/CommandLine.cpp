/*
 * Turns the program's arguments into a CommandLine: options to run with, or a text to print and an
 * exit code. describe() defines the options once for both parsing and the help text.
 * ParseCommandLine answers help and version first, then copies the values into CommandLineOptions,
 * marking unusable numbers with negative values, and lets check() look for bad values and
 * combinations. Failures pass through CommandLineError, which appends the usage. The caller prints
 * the outcome with PrintCommandLineOutcome and takes the start-up task's parameters from
 * startParams().
 */
#include "base/core/CommandLine.h"

#include "base/core/Conversions.h"
#include "base/core/ProgramOptions.h"

// Qt
#include <QCommandLineParser>
#include <QCoreApplication>
// std
#include <cstdio>

namespace {

// Long option names without dashes. The same constants register an option and query it, and
// check() puts "--" before them in its messages, so a rename here reaches all three.
const QString kHelp = QStringLiteral("help");
const QString kVersion = QStringLiteral("version");
const QString kPort = QStringLiteral("port");
const QString kBaud = QStringLiteral("baud");
const QString kProfile = QStringLiteral("profile");
const QString kRecord = QStringLiteral("record");
const QString kSplit = QStringLiteral("split");
const QString kTextLog = QStringLiteral("text-log");
const QString kHeadless = QStringLiteral("headless");
const QString kReconnect = QStringLiteral("reconnect");
const QString kFrames = QStringLiteral("frames");
const QString kDefs = QStringLiteral("defs");
const QString kScript = QStringLiteral("script");
const QString kMaxStore = QStringLiteral("max-store");

void describe(QCommandLineParser& parser)
{
    // Letters after a single dash are short options, and the rest of the word is the value once an
    // option takes one: "-b9600" means "-b 9600".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    parser.setApplicationDescription(
        QStringLiteral("Serialscope: sledování, záznam a vysílání dat na sériové lince.\n"
                       "Bez voleb otevře okno programu s naposledy zvolenou předvolbou portu."));
    // An entry with a third text, such as NAME, takes a value; one without it is a plain switch,
    // read with isSet() alone.
    parser.addOptions({
        {{QStringLiteral("h"), kHelp}, QStringLiteral("Vypíše tuto nápovědu a skončí.")},
        {{QStringLiteral("V"), kVersion},
         QStringLiteral("Vypíše název a verzi programu a skončí.")},
        {{QStringLiteral("p"), kPort},
         QStringLiteral("Port, který se při startu otevře: zařízení (/dev/ttyUSB0, "
                        "/dev/serial/by-id/...), loop, rfc2217://HOST:PORT nebo tcp://HOST:PORT."),
         QStringLiteral("NAME")},
        {{QStringLiteral("b"), kBaud},
         QStringLiteral("Přenosová rychlost (např. 9600, 115200)."),
         QStringLiteral("N")},
        {kProfile,
         QStringLiteral("Předvolba ze souboru PortProfiles.INI; --port a --baud nahradí její "
                        "hodnoty jen pro tento běh, do předvolby se nezapíší."),
         QStringLiteral("NAME")},
        {{QStringLiteral("r"), kRecord},
         QStringLiteral("Zaznamenává komunikaci od startu do souboru FILE (formát SSC)."),
         QStringLiteral("FILE")},
        {kSplit,
         QStringLiteral("S --record: nový soubor záznamu každých MIN minut (jako logtofile MIN "
                        "FILE)."),
         QStringLiteral("MIN")},
        {kTextLog,
         QStringLiteral("Zapisuje každý blok také jako text do souboru FILE (připojuje na konec)."),
         QStringLiteral("FILE")},
        {kHeadless,
         QStringLiteral("Bez okna a bez displeje; zprávy jdou na standardní chybový výstup a do "
                        "logu. Vyžaduje --port nebo --profile.")},
        {kScript,
         QStringLiteral("Skript (JavaScript), který běží, dokud je port otevřen, místo skriptu "
                        "předvolby; bez okna jeho výpisy jdou na standardní výstup a pass/fail "
                        "ukončí běh s kódem 0/4."),
         QStringLiteral("FILE")},
        {kMaxStore,
         QStringLiteral("Největší velikost záznamu v MiB (0 = neomezeno) místo nastavení "
                        "programu; po jejím dosažení se ukládání pozastaví, dělený záznam "
                        "(--split) pokračuje do dalších souborů."),
         QStringLiteral("MIB")},
        {kReconnect, QStringLiteral("Port, který se odpojí, chybí nebo je obsazen, se znovu "
                                    "otevře, jakmile je opět k dispozici.")},
        {kFrames,
         QStringLiteral("Vypíše rámce souboru SSC podle definic protokolů a skončí (bez okna)."),
         QStringLiteral("FILE.SSC")},
        {kDefs, QStringLiteral("S --frames: soubor definic protokolů místo AddrPair.def."),
         QStringLiteral("FILE")},
    });
    // This only feeds the help text. The parser does not enforce it, so parameters that do not fit
    // are caught in check() or left to the start-up task.
    parser.addPositionalArgument(
        QStringLiteral("soubor"),
        QStringLiteral("Datový soubor SSC, který se otevře, nebo logtofile MIN FILE (záznam do "
                       "souboru FILE, nový soubor každých MIN minut, 0 = jeden soubor); /LOGFILE, "
                       "/NOLOGFILE zapne, vypne log aplikace."),
        QStringLiteral("[soubor.SSC | logtofile MIN FILE] [/LOGFILE | /NOLOGFILE]"));
}

QString usage()
{
    // Uses a parser of its own because CommandLineError can be called where no parser is at hand.
    QCommandLineParser parser;
    describe(parser);
    return parser.helpText();
}

QStringList withoutLogSwitches(const QStringList& params)
{
    QStringList out;
    for (const QString& p : params) {
        if (!IsLogSwitch(p))
            out.append(p);
    }
    return out;
}

// The reason why the options do not fit together or a value is bad; empty when all is well.
QString check(const CommandLineOptions& o, const QCommandLineParser& parser,
              const QStringList& baudRates)
{
    // "--port=" sets the option with an empty value, which would otherwise look the same as an
    // option not given. The numeric options are missing from this list because their own checks
    // below deal with text that is not a number.
    for (const QString& name : {kPort, kProfile, kRecord, kTextLog, kFrames, kDefs, kScript}) {
        if (parser.isSet(name) && parser.value(name).isEmpty())
            return QStringLiteral("Volba --%1 potřebuje hodnotu.").arg(name);
    }
    // A rate of the list, or any other whole number of bit/s: the device tells at the opening
    // whether it takes it.
    bool whole = false;
    // Base 10 is fixed, and the comparison with the number written back admits only the plain
    // spelling: "250000" passes, while "09600" converts to 9600 but differs from "9600" and is
    // refused, unless baudRates itself contains it.
    const int rate = o.baudRate.toInt(&whole, 10);
    if (parser.isSet(kBaud) && !baudRates.contains(o.baudRate) &&
        !(whole && rate > 0 && o.baudRate == QString::number(rate)))
        return QStringLiteral("Neznámá přenosová rychlost '%1'; možné jsou: %2 nebo jiné celé "
                              "číslo bit/s.")
            .arg(o.baudRate, baudRates.join(QStringLiteral(", ")));
    // Complains about the period only when --record is present. Without it the next check answers,
    // since the missing option matters more than the number.
    if (parser.isSet(kSplit) && !o.record.isEmpty() && o.splitMinutes < 0)
        return QStringLiteral("Perioda --split '%1' není celé číslo od 0 do 65535.")
            .arg(parser.value(kSplit));
    if (parser.isSet(kSplit) && o.record.isEmpty())
        return QStringLiteral("Volba --split patří k volbě --record.");
    // isSet() is needed here because the default of -1, meaning the program's setting, is negative
    // as well.
    if (parser.isSet(kMaxStore) && o.maxStoreMiB < 0)
        return QStringLiteral("Velikost --max-store '%1' není celé číslo od 0 do %2.")
            .arg(parser.value(kMaxStore))
            .arg(ProgramOptions::kMaxStoreMiB);
    if (!o.defs.isEmpty() && o.frames.isEmpty())
        return QStringLiteral("Volba --defs patří k volbě --frames.");
    const QStringList params = withoutLogSwitches(o.params);
    // startParams() returns only the recording when --record is given, so any other parameter
    // would be dropped silently. The log switches are no conflict and were removed beforehand.
    if (!o.record.isEmpty() && !params.isEmpty())
        return QStringLiteral("Volbu --record nelze spojit s parametrem '%1'.").arg(params.first());
    if (o.headless && o.port.isEmpty() && o.profile.isEmpty())
        return QStringLiteral("Volba --headless vyžaduje --port nebo --profile.");
    // Without a window the only parameter form accepted is a recording, so the first word must be
    // "logtofile" in any letter case.
    if (o.headless && !params.isEmpty() &&
        Conv::CzechUpperCase(params.first()) != QLatin1String("LOGTOFILE"))
        return QStringLiteral("S volbou --headless nelze otevřít datový soubor '%1'.")
            .arg(params.first());
    return {};
}

// Gives -1 for text that is not a whole number from 0 to 65535, which check() then reports: "10"
// gives 10, "65536" and "abc" give -1.
int splitMinutes(const QString& text)
{
    bool ok = false;
    const int minutes = text.toInt(&ok, 10);
    return ok && minutes >= 0 && minutes <= 0xFFFF ? minutes : -1;
}

} // namespace

QStringList CommandLineOptions::startParams() const
{
    // --record is rewritten as the older parameter form, so the start-up task handles one syntax:
    // "--record a.ssc --split 10" becomes LOGTOFILE, 10, a.ssc. Without --split the period is 0, a
    // single file.
    if (!record.isEmpty())
        return {QStringLiteral("LOGTOFILE"), QString::number(splitMinutes), record};
    return withoutLogSwitches(params);
}

bool IsLogSwitch(const QString& param)
{
    return param.compare(QLatin1String("/LOGFILE"), Qt::CaseInsensitive) == 0 ||
           param.compare(QLatin1String("/NOLOGFILE"), Qt::CaseInsensitive) == 0;
}

CommandLine ParseCommandLine(const QStringList& arguments, const QStringList& baudRates)
{
    QCommandLineParser parser;
    describe(parser);
    // parse() only reports a failure, whereas process() would print a message and end the program
    // itself.
    if (!parser.parse(arguments))
        return CommandLineError(parser.errorText());
    CommandLine line;
    // Comes before the values are read and checked, so --help still answers when other options are
    // wrong or do not fit together. It also wins over --version.
    if (parser.isSet(kHelp)) {
        line.outcome = CommandLine::Outcome::Help;
        line.text = parser.helpText();
        return line;
    }
    if (parser.isSet(kVersion)) {
        line.outcome = CommandLine::Outcome::Version;
        const QString program = QCoreApplication::applicationFilePath();
        // Must be the key that Conv::FileVersionText compares with; for another key it returns
        // empty texts and the version line would be blank.
        const QString key = QStringLiteral("040504E2");
        line.text =
            Conv::FileVersionText(program, key, QStringLiteral("ProductName")) + QLatin1Char(' ') +
            Conv::FileVersionText(program, key, QStringLiteral("FileVersion")) + QLatin1Char('\n');
        return line;
    }
    CommandLineOptions& o = line.options;
    o.port = parser.value(kPort);
    o.baudRate = parser.value(kBaud);
    o.profile = parser.value(kProfile);
    o.record = parser.value(kRecord);
    // Here splitMinutes() is the function above, not the field. An absent --split means 0, while
    // an unusable value means -1.
    o.splitMinutes = parser.isSet(kSplit) ? splitMinutes(parser.value(kSplit)) : 0;
    o.textLog = parser.value(kTextLog);
    o.frames = parser.value(kFrames);
    o.defs = parser.value(kDefs);
    o.headless = parser.isSet(kHeadless);
    o.reconnect = parser.isSet(kReconnect);
    o.script = parser.value(kScript);
    if (parser.isSet(kMaxStore)) {
        bool ok = false;
        const qint64 mib = parser.value(kMaxStore).toLongLong(&ok, 10);
        // An unusable value becomes -2 because -1 already means that the program's setting
        // applies. check() refuses it, so -2 never reaches a line whose outcome is Run.
        o.maxStoreMiB = ok && mib >= 0 && mib <= ProgramOptions::kMaxStoreMiB ? mib : -2;
    }
    o.params = parser.positionalArguments();
    // The parser goes along with the options because an empty string in them does not tell an
    // absent option from one given without a value.
    if (const QString reason = check(o, parser, baudRates); !reason.isEmpty())
        return CommandLineError(reason);
    return line;
}

CommandLine CommandLineError(const QString& reason)
{
    // The options keep their defaults, even when some values had already been read, so only the
    // outcome and the text are of use to the caller.
    CommandLine line;
    line.outcome = CommandLine::Outcome::Error;
    line.text = reason + QStringLiteral("\n\n") + usage();
    return line;
}

void PrintCommandLineOutcome(const CommandLine& line)
{
    std::FILE* out = line.outcome == CommandLine::Outcome::Error ? stderr : stdout;
    // Converted to the locale's encoding for the terminal. The size in bytes is taken after the
    // conversion, because Czech letters can need more than one byte each.
    const QByteArray text = line.text.toLocal8Bit();
    std::fwrite(text.constData(), 1, size_t(text.size()), out);
    // Leaves nothing in the stream's buffer when the function returns, as the program is about to
    // end.
    std::fflush(out);
}
