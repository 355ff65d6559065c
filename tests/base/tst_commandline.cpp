/*
 * Runs argument lists through ParseCommandLine and checks the outcome, the exit code, the text to
 * print and the options. The small parse helper puts a program name in front and supplies the
 * known baud rates, so the rows hold only what a user would type. Valid lines must end in Run with
 * exit code 0, and their older start-up parameters are compared through startParams(). Bad lines
 * must give code 2 and a reason ahead of the usage, while help and version are outcomes of their
 * own.
 */
#include "base/core/CommandLine.h"

// Qt
#include <QtTest>

namespace {

// Passed to the parser as the known rates. They do not limit -b, since 250000 is accepted below.
const QStringList kRates{"9600", "19200", "115200"};

// The first element stands for the program, as in QCoreApplication::arguments(), so the options
// start at the second one.
CommandLine parse(const QStringList& arguments)
{
    return ParseCommandLine(QStringList{QStringLiteral("SerScope")} + arguments, kRates);
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // An empty string in a column means that the option was not given. The last column holds the
    // parameters left for the start-up task.
    void optionsAreRead_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("baud");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("textLog");
        QTest::addColumn<bool>("headless");
        QTest::addColumn<bool>("reconnect");
        QTest::addColumn<QStringList>("startParams");
        QTest::newRow("nothing") << QStringList{} << ""
                                 << ""
                                 << ""
                                 << "" << false << false << QStringList{};
        // Recording is passed on in the older form: -r n.SSC becomes LOGTOFILE, a period and the
        // file name. Without --split the period is 0.
        QTest::newRow("short options")
            << QStringList{"-p", "/dev/ttyUSB0", "-b", "115200", "-r", "n.SSC"} << "/dev/ttyUSB0"
            << "115200"
            << ""
            << "" << false << false << QStringList{"LOGTOFILE", "0", "n.SSC"};
        // A value may be attached to a short option or follow a long one after an equals sign.
        // Here --split 30 supplies the period that is 0 in the row above.
        QTest::newRow("compacted and joined values")
            << QStringList{"-ploop", "--baud=9600", "--record=/tmp/x.SSC", "--split", "30"}
            << "loop"
            << "9600"
            << ""
            << "" << false << false << QStringList{"LOGTOFILE", "30", "/tmp/x.SSC"};
        // A profile is enough for a headless run without -p. /NOLOGFILE is accepted but leaves no
        // trace in the start parameters.
        QTest::newRow("headless recorder")
            << QStringList{"--headless", "--profile", "Lab",       "--reconnect",
                           "--text-log", "t.log",     "/NOLOGFILE"}
            << ""
            << ""
            << "Lab"
            << "t.log" << true << true << QStringList{};
        // The rate only has to be a proper number; whether it is in kRates makes no difference
        // here.
        QTest::newRow("a rate not in the list")
            << QStringList{"-p", "loop", "-b", "250000"} << "loop"
            << "250000"
            << ""
            << "" << false << false << QStringList{};
        // The port is kept as typed, including its colons and brackets.
        QTest::newRow("network port")
            << QStringList{"--port", "rfc2217://[::1]:4001"} << "rfc2217://[::1]:4001"
            << ""
            << ""
            << "" << false << false << QStringList{};
        // The older forms stay parameters of the start-up task; the log switches are not.
        QTest::newRow("data file") << QStringList{"/LOGFILE", "d.SSC"} << ""
                                   << ""
                                   << ""
                                   << "" << false << false << QStringList{"d.SSC"};
        // The older keyword works in lower case as well and is passed on in the spelling given.
        QTest::newRow("logtofile")
            << QStringList{"logtofile", "30", "x.SSC"} << ""
            << ""
            << ""
            << "" << false << false << QStringList{"logtofile", "30", "x.SSC"};
        // Unlike a plain data file, which a headless run refuses, a recording in the older form is
        // allowed beside --headless.
        QTest::newRow("headless logtofile")
            << QStringList{"--headless", "-p", "loop", "LOGTOFILE", "0", "x.SSC"} << "loop"
            << ""
            << ""
            << "" << true << false << QStringList{"LOGTOFILE", "0", "x.SSC"};
        // After the double dash a leading hyphen belongs to the name, so this is a data file and
        // not an unknown option.
        QTest::newRow("a name after --") << QStringList{"--", "-odd.SSC"} << ""
                                         << ""
                                         << ""
                                         << "" << false << false << QStringList{"-odd.SSC"};
    }
    void optionsAreRead()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, port);
        QFETCH(QString, baud);
        QFETCH(QString, profile);
        QFETCH(QString, textLog);
        QFETCH(bool, headless);
        QFETCH(bool, reconnect);
        QFETCH(QStringList, startParams);
        const CommandLine line = parse(arguments);
        // If parsing fails, the parser's own text becomes the failure message and shows why the
        // line was refused.
        QVERIFY2(line.outcome == CommandLine::Outcome::Run, qPrintable(line.text));
        QCOMPARE(line.exitCode(), 0);
        const CommandLineOptions& o = line.options;
        QCOMPARE(o.port, port);
        QCOMPARE(o.baudRate, baud);
        QCOMPARE(o.profile, profile);
        QCOMPARE(o.textLog, textLog);
        QCOMPARE(o.headless, headless);
        QCOMPARE(o.reconnect, reconnect);
        QCOMPARE(o.startParams(), startParams);
    }

    // The store's bound and the script of one run.
    void storeBoundAndScript_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<qint64>("maxStoreMiB");
        QTest::addColumn<QString>("script");
        // -1 means that the option was not given and must stay distinct from 0, which asks for a
        // store without a bound.
        QTest::newRow("neither") << QStringList{} << qint64(-1) << "";
        QTest::newRow("a bound") << QStringList{"--max-store", "4"} << qint64(4) << "";
        QTest::newRow("unbounded") << QStringList{"--max-store=0"} << qint64(0) << "";
        QTest::newRow("a script") << QStringList{"--script", "a.js"} << qint64(-1) << "a.js";
    }
    void storeBoundAndScript()
    {
        QFETCH(QStringList, arguments);
        QFETCH(qint64, maxStoreMiB);
        QFETCH(QString, script);
        const CommandLine line = parse(arguments);
        QVERIFY2(line.outcome == CommandLine::Outcome::Run, qPrintable(line.text));
        QCOMPARE(line.options.maxStoreMiB, maxStoreMiB);
        QCOMPARE(line.options.script, script);
    }

    // An unknown option or a bad value gives the reason followed by the usage, and exit code 2.
    void badCommandLinesGiveTheReasonAndTheUsage_data()
    {
        // The second column is a piece of text that the first line of the message must contain,
        // mostly the offending argument or the option that is needed.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unknown option") << QStringList{"--bogus"} << "bogus";
        QTest::newRow("missing value") << QStringList{"--port"} << "port";
        // An empty value is an error of its own; it is not taken as if the option had been left
        // out.
        QTest::newRow("empty value") << QStringList{"--port="} << "--port";
        QTest::newRow("rate zero") << QStringList{"-b", "0"} << "'0'";
        // The number is checked as written: 9600 is valid, but the same rate with a zero in front
        // is not.
        QTest::newRow("rate with a leading zero") << QStringList{"-b", "09600"} << "09600";
        QTest::newRow("rate by name") << QStringList{"-b", "Custom"} << "Custom";
        QTest::newRow("period not a number")
            << QStringList{"-r", "x.SSC", "--split", "abc"} << "abc";
        // The period has an upper limit, and 65536 lies above it.
        QTest::newRow("period too long")
            << QStringList{"-r", "x.SSC", "--split", "65536"} << "65536";
        QTest::newRow("split without record") << QStringList{"--split", "5"} << "--record";
        // Both would need the start-up parameters, one to record and the other to open a file, so
        // they exclude each other.
        QTest::newRow("record beside a data file")
            << QStringList{"-r", "x.SSC", "d.SSC"} << "d.SSC";
        QTest::newRow("headless without a port") << QStringList{"--headless"} << "--port";
        QTest::newRow("headless opening a data file")
            << QStringList{"--headless", "-p", "loop", "d.SSC"} << "d.SSC";
        QTest::newRow("defs without frames") << QStringList{"--defs", "a.def"} << "--frames";
        QTest::newRow("store bound not a number") << QStringList{"--max-store", "4M"} << "4M";
        // Refusing negative numbers also keeps users from typing the -1 that marks a missing
        // option.
        QTest::newRow("negative store bound") << QStringList{"--max-store", "-1"} << "-1";
    }
    void badCommandLinesGiveTheReasonAndTheUsage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        const CommandLine line = parse(arguments);
        QCOMPARE(line.outcome, CommandLine::Outcome::Error);
        QCOMPARE(line.exitCode(), 2);
        // Only the first line is searched. The usage below it names options such as --port, so
        // searching the whole text would succeed without any reason being given.
        const QString first = line.text.section(u'\n', 0, 0);
        QVERIFY2(first.contains(reason), qPrintable(first));
        // No row uses --text-log, so finding it shows that the usage was added.
        QVERIFY(line.text.contains(QStringLiteral("--text-log")));
    }

    void helpListsEveryOption()
    {
        const CommandLine line = parse({"--help"});
        QCOMPARE(line.outcome, CommandLine::Outcome::Help);
        QCOMPARE(line.exitCode(), 0);
        // The entries are matched as printed, with both spellings and the value's placeholder, so
        // changing the layout of the help means changing this list.
        for (const char* option :
             {"-h, --help", "-V, --version", "-p, --port <NAME>", "-b, --baud <N>",
              "--profile <NAME>", "-r, --record <FILE>", "--split <MIN>", "--text-log <FILE>",
              "--headless", "--reconnect", "--frames <FILE.SSC>", "--defs <FILE>", "logtofile"})
            QVERIFY2(line.text.contains(QLatin1String(option)), option);
        // The help wins over other options, whatever they are.
        QCOMPARE(parse({"-p", "loop", "-h"}).outcome, CommandLine::Outcome::Help);
    }

    void versionNamesTheProgramAndItsFileVersion()
    {
        const CommandLine line = parse({"-V"});
        QCOMPARE(line.outcome, CommandLine::Outcome::Version);
        // The version macro is joined to its neighbours by the compiler and must therefore be a
        // string literal. The text ends with a line feed, ready to be printed.
        QCOMPARE(line.text, QStringLiteral("Serialscope " SERSCOPE_VERSION_TEXT "\n"));
        QCOMPARE(parse({"--version"}).text, line.text);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
