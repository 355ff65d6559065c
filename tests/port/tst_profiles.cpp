/*
 * Tests the port profiles against an INI file in the fixture's own directory. A test first fills
 * PortProfiles.INI and, where it matters, the LastProfil entry of the program settings; then it
 * starts a PortProfiles, drives it as the settings dialog would, and checks the object, the file
 * and LastProfil. The filling has to come first because StartUp reads both and picks a profile
 * from them. Answers to message boxes and name prompts are likewise queued before the call that
 * asks. Many tests use one set of values unlike the defaults, so that a field which was not stored
 * or read shows up.
 */
#include "base/core/AppDir.h"
#include "base/core/Conversions.h"
#include "base/core/IniFile.h"
#include "port/core/PortProfiles.h"

#include "support/ScriptedDialogs.h"
#include "support/TempAppDir.h"

// Qt
#include <QtTest>
// std
#include <functional>

namespace {

// COM3 has to stay in this list: unusualSettings() uses it as its port, and a plain port name that
// is not present is ignored when a profile is read.
const QStringList kSystemPorts{"COM1", "COM2", "COM3"};

// A profile that differs from the defaults in every value.
CommSettings unusualSettings()
{
    CommSettings s;
    // The order is port, baud rate, data bits, stop bits, parity and flow control, as in the
    // written CPSET_ keys. Apart from the rate, the values must be ones the lists know, or reading
    // would drop them and the round trips would fail.
    s.line = {"COM3", "19200", "7", "2", "Even", "Hardware"};
    s.receiveTimeout = 150;
    s.rts = false;
    s.dtr = true;
    // The four entries are CTS, DSR, DCD and Ring. The two rows are exact opposites, so swapped
    // rows or a shift by one line change the result.
    s.restrictions.blockWhenActive = {true, false, true, false};
    s.restrictions.sendOnlyWhenActive = {false, true, false, true};
    s.restrictions.timeoutOn = true;
    s.restrictions.hours = 1;
    s.restrictions.minutes = 2;
    s.restrictions.seconds = 3;
    s.restrictions.sendOnTimeout = true;
    return s;
}

// Members are built in the order declared, so dir exists before file asks it for a path. The tests
// expect a new Fixture to begin without profiles and without LastProfil; the first start and the
// "never chosen" row depend on it.
struct Fixture
{
    TempAppDir dir;
    ScriptedDialogs dialogs;
    QString file = dir.file("PortProfiles.INI");

    // Seeds a section without a PortProfiles object. A failed QVERIFY leaves just this helper: the
    // test is marked as failed, but its remaining lines still run.
    void writeProfile(const QString& name, const CommSettings& s)
    {
        IniFile ini(file);
        QVERIFY(Comm::WriteProfile(ini, name, s));
    }
    // StartUp loads a profile and may create one, so the file and LastProfil must be ready before
    // this call. A second call on the same Fixture acts as a program restart, since the new object
    // knows just what was stored.
    std::unique_ptr<PortProfiles> start(const QStringList& ports = kSystemPorts)
    {
        auto profiles = std::make_unique<PortProfiles>(file, App::ProgramSettings());
        profiles->StartUp(ports);
        return profiles;
    }
    QString lastProfile() const
    {
        return App::ProgramSettings().readString("Strings", "LastProfil", "(none)");
    }
};

} // namespace

// Qt Test runs a slot once for each row added by the slot of the same name with _data. The Fixture
// is a local of the test, so each row works with its own.
class TestProfiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstStartCreatesNovyWithDefaults_data()
    {
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<QString>("port");
        QTest::newRow("COM1 present") << kSystemPorts << "COM1";
        // The default port COM1 is not on offer, so the first entry of the list is taken.
        QTest::newRow("no COM1") << QStringList{"ttyS0", "ttyUSB0", "loop"} << "ttyS0";
    }
    // With no profiles to choose from, StartUp creates Nový, writes it at once and chooses it. It
    // is unmodified because the file already holds the same values.
    void firstStartCreatesNovyWithDefaults()
    {
        QFETCH(QStringList, ports);
        QFETCH(QString, port);
        Fixture f;
        auto profiles = f.start(ports);
        QCOMPARE(profiles->names(), QStringList{"Nový"});
        QCOMPARE(profiles->chosen(), QStringLiteral("Nový"));
        QVERIFY(!profiles->modified());

        // The whole text is compared, which fixes the key order, the CRLF line ends and the
        // encoding of the name. These are 23 keys; those for the second port, forwarding and
        // reconnecting are absent until used. The single field sendOnTimeout is stored as a pair,
        // CPSET_OmezZrusit and CPSET_OmezOdeslat, here 1 and 0 for false.
        const QString expected =
            "[Nový]\r\nCPSET_PORT=" + port +
            "\r\nCPSET_BAUD=9600\r\nCPSET_DATAB=8\r\nCPSET_STOPB=1\r\nCPSET_PARITA=None\r\n"
            "CPSET_FLOW=None\r\nCPSET_TIMEOUT=20\r\nCPSET_RTS=1\r\nCPSET_DTR=0\r\n"
            "CPSET_NevysilatPri_CTS=0\r\nCPSET_NevysilatPri_DSR=0\r\nCPSET_NevysilatPri_DCD=0\r\n"
            "CPSET_NevysilatPri_Ring=0\r\nCPSET_VysilatPri_CTS=0\r\nCPSET_VysilatPri_DSR=0\r\n"
            "CPSET_VysilatPri_DCD=0\r\nCPSET_VysilatPri_Ring=0\r\nCPSET_OmezTimeout=0\r\n"
            "CPSET_OmezTimeOutHod=0\r\nCPSET_OmezTimeOutMin=0\r\nCPSET_OmezTimeOutSec=30\r\n"
            "CPSET_OmezZrusit=1\r\nCPSET_OmezOdeslat=0\r\n";
        QCOMPARE(IniFile(f.file).sections(), QStringList{"Nový"});
        QCOMPARE(Conv::BytesToText(f.dir.readFile("PortProfiles.INI")), expected);
        QCOMPARE(profiles->values().line.port, port);
    }

    void startUpChoosesLastProfileElseFirst_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("last profile") << "Modbus"
                                      << "Modbus";
        QTest::newRow("last in other case") << "MODBUS"
                                            << "Modbus";
        QTest::newRow("unknown last") << "Gone"
                                      << "alpha";
        QTest::newRow("never chosen") << QString() << "alpha";
    }
    // A remembered name wins if it matches a profile in any letter case, otherwise the first of
    // the sorted list does. StartUp then records its choice in the profile's own spelling: MODBUS
    // becomes Modbus, Gone becomes alpha.
    void startUpChoosesLastProfileElseFirst()
    {
        QFETCH(QString, last);
        QFETCH(QString, chosen);
        Fixture f;
        CommSettings modbus = unusualSettings();
        f.writeProfile("Zeta", CommSettings{});
        f.writeProfile("Modbus", modbus);
        f.writeProfile("alpha", CommSettings{});
        // A null string stands for an entry that was never written, which is not the same as an
        // empty one.
        if (!last.isNull())
            App::ProgramSettings().writeString("Strings", "LastProfil", last);

        auto profiles = f.start();
        // Sorted without regard to letter case. By plain character codes, Modbus and Zeta would
        // come before alpha.
        QCOMPARE(profiles->names(), (QStringList{"alpha", "Modbus", "Zeta"}));
        QCOMPARE(profiles->chosen(), chosen);
        QCOMPARE(f.lastProfile(), chosen);
        QCOMPARE(profiles->values(), chosen == "Modbus" ? modbus : CommSettings{});
        QCOMPARE(IniFile(f.file).sections().size(), 3); // nothing created
    }

    // Letter case is ignored for accented letters too, and the first spelling in the file stands
    // for the group. The four sections therefore give two names, and choose() reports the listed
    // spelling, not the one passed in.
    void sectionsDifferingInLetterCaseAreOneProfile()
    {
        Fixture f;
        f.dir.writeFile("PortProfiles.INI",
                        Conv::TextToBytes("[Čidlo]\r\n[b]\r\n[ČIDLO]\r\n[čidlo]\r\n"));
        auto profiles = f.start();
        QCOMPARE(profiles->names(), (QStringList{"b", "Čidlo"}));
        profiles->choose("čIDLO");
        QCOMPARE(profiles->chosen(), QStringLiteral("Čidlo"));

        // Once deleted, the name is free again.
        f.dialogs.answer(mbYes);
        profiles->remove();
        QCOMPARE(profiles->names(), QStringList{"b"});
        // With Čidlo still listed, saveAs() would refuse this name as existing. After the removal
        // it is accepted, and its spelling becomes the listed one.
        f.dialogs.type("čidlo");
        profiles->saveAs();
        QCOMPARE(profiles->names(), (QStringList{"b", "čidlo"}));
        QCOMPARE(profiles->chosen(), QStringLiteral("čidlo"));
    }

    // edit() changes the values in memory and sets modified(); save() writes them to the chosen
    // profile and clears it. The inner block destroys the first object, so the second has to get
    // the values from the file.
    void savedProfileReadsBackAfterRestart()
    {
        Fixture f;
        {
            auto profiles = f.start();
            profiles->edit(unusualSettings());
            QVERIFY(profiles->modified());
            profiles->save();
            QVERIFY(!profiles->modified());
        }
        auto again = f.start();
        QCOMPARE(again->values(), unusualSettings());
        QCOMPARE(again->values().line.flowControl, QStringLiteral("Hardware"));
    }

    void everyBaudRateReadsBack_data()
    {
        QTest::addColumn<QString>("rate");
        for (const char* rate :
             {"Custom", "110", "9600", "115200", "128000", "256000", "230400", "460800", "500000",
              "576000", "921600", "1000000", "1500000", "2000000", "3000000"})
            QTest::newRow(rate) << rate;
    }
    // The word Custom has to pass through reading and through PortLineSettings unchanged, just
    // like the numbers. Section A holds this one key, so the other fields take their defaults.
    void everyBaudRateReadsBack()
    {
        QFETCH(QString, rate);
        Fixture f;
        // Written as an older version wrote it.
        IniFile(f.file).writeString("A", "CPSET_BAUD", rate);
        auto profiles = f.start();
        QCOMPARE(profiles->values().line.baudRate, rate);
        QCOMPARE(Comm::PortLineSettings(profiles->values().line).baudRate, rate);
    }

    void ratesAreListedInAscendingOrder()
    {
        const QStringList& rates = Comm::BaudRates();
        QCOMPARE(rates.first(), QStringLiteral("Custom"));
        // Starts at 2 because entry 0 is the word Custom; the first pair compared is entries 1 and
        // 2.
        for (qsizetype i = 2; i < rates.size(); ++i)
            QVERIFY2(rates[i - 1].toInt() < rates[i].toInt(), qPrintable(rates[i]));
        // Comparing the rest of the list also fixes its end, so a rate added after 3000000 makes
        // this fail.
        QCOMPARE(rates.mid(rates.indexOf("115200")),
                 (QStringList{"115200", "128000", "230400", "256000", "460800", "500000", "576000",
                              "921600", "1000000", "1500000", "2000000", "3000000"}));
    }

    void aTypedRateIsKept_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("read");
        QTest::newRow("typed rate") << "12345"
                                    << "12345";
        QTest::newRow("above the list") << "4000000"
                                        << "4000000";
        QTest::newRow("zero") << "0"
                              << "9600";
        QTest::newRow("negative") << "-300"
                                  << "9600";
        QTest::newRow("not a number") << "fast"
                                      << "9600";
        // The result looks like the number with its zero removed, but 09600 is refused and the
        // default 9600 takes its place. The IsTypedBaudRate check in the test tells the two apart.
        QTest::newRow("leading zero") << "09600"
                                      << "9600";
    }
    void aTypedRateIsKept()
    {
        QFETCH(QString, value);
        QFETCH(QString, read);
        Fixture f;
        IniFile(f.file).writeString("A", "CPSET_BAUD", value);
        auto profiles = f.start();
        QCOMPARE(profiles->values().line.baudRate, read);
        QCOMPARE(Comm::PortLineSettings(profiles->values().line).baudRate, read);
        // Text that comes back unchanged must count as a typed rate, and the other rows must not.
        // For 09600 the two strings differ, so false is expected.
        QCOMPARE(Comm::IsTypedBaudRate(value), value == read);
    }

    // Saving changes the profile's keys where they stand and leaves other sections and unknown
    // keys alone. B lies between two sections, so moving it or touching its neighbours would break
    // the byte comparisons. LastProfil names B because the start would otherwise load A, the first
    // name.
    void saveRewritesTheSectionInPlace()
    {
        Fixture f;
        const QByteArray before = "[A]\r\nCPSET_BAUD=9600\r\n";
        const QByteArray after = "[C]\r\nCPSET_BAUD=9600\r\n";
        f.dir.writeFile("PortProfiles.INI",
                        before + "[B]\r\nPoznamka=adapter u okna\r\nCPSET_BAUD=19200\r\n" + after);
        App::ProgramSettings().writeString("Strings", "LastProfil", "B");
        auto profiles = f.start();
        CommSettings values = profiles->values();
        QCOMPARE(values.line.baudRate, QStringLiteral("19200"));
        values.line.baudRate = QStringLiteral("38400");
        profiles->edit(values);
        profiles->save();

        const QByteArray text = f.dir.readFile("PortProfiles.INI");
        QVERIFY(text.startsWith(before + "[B]\r\n"));
        QVERIFY(text.endsWith(after));
        IniFile ini(f.file);
        QCOMPARE(ini.sections(), (QStringList{"A", "B", "C"}));
        const QStringList keys = ini.keys("B");
        QCOMPARE(keys.size(), 24);
        // The two keys already there keep their places, with CPSET_BAUD replaced and not added
        // again; the missing ones follow, beginning with CPSET_PORT. The 23 keys of a plain
        // profile and Poznamka make the 24 counted above.
        QCOMPARE(keys.mid(0, 3), (QStringList{"Poznamka", "CPSET_BAUD", "CPSET_PORT"}));
        QCOMPARE(ini.readString("B", "Poznamka"), QStringLiteral("adapter u okna"));
        QCOMPARE(Comm::ReadProfile(ini, "B", kSystemPorts, CommSettings{}), values);
    }

    void unknownListValueKeepsCurrentItem_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("port not present") << "CPSET_PORT"
                                          << "COM99";
        // Port names must match in letter case, unlike parity and flow control. So com2 is unknown
        // and COM3 stays.
        QTest::newRow("port in other case") << "CPSET_PORT"
                                            << "com2";
        QTest::newRow("baud") << "CPSET_BAUD"
                              << "123x5";
        QTest::newRow("data bits") << "CPSET_DATAB"
                                   << "9";
        QTest::newRow("stop bits") << "CPSET_STOPB"
                                   << "1,5";
        QTest::newRow("parity") << "CPSET_PARITA"
                                << "Purple";
        QTest::newRow("flow empty") << "CPSET_FLOW"
                                    << "";
    }
    // A and B hold the same values apart from the one key spoiled in B. A is loaded first and
    // supplies the current item, which choosing B then has to leave standing. Falling back to a
    // default, such as 8 data bits in place of 7, would fail.
    void unknownListValueKeepsCurrentItem()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        Fixture f;
        f.writeProfile("A", unusualSettings());
        f.writeProfile("B", unusualSettings());
        IniFile(f.file).writeString("B", key, value);
        App::ProgramSettings().writeString("Strings", "LastProfil", "A");
        auto profiles = f.start();
        profiles->choose("B");
        QCOMPARE(profiles->values(), unusualSettings());
    }

    void secondPortKeysRead_data()
    {
        QTest::addColumn<QString>("port2");
        QTest::addColumn<QString>("forward");
        QTest::addColumn<QString>("expectedPort2");
        QTest::addColumn<bool>("expectedForward");
        // (none) leaves the key out, as in profiles written before there was a second port.
        QTest::newRow("profile from before") << "(none)"
                                             << "(none)"
                                             << "" << false;
        QTest::newRow("second port, forwarding") << "COM2"
                                                 << "1"
                                                 << "COM2" << true;
        QTest::newRow("empty second port") << ""
                                           << "0"
                                           << "" << false;
        QTest::newRow("device path") << "/dev/null"
                                     << "0"
                                     << "/dev/null" << false;
        QTest::newRow("port not present keeps current") << "COM99"
                                                        << "1"
                                                        << "COM3" << true;
    }
    // The settings passed as current stand for what was shown before the read. Their COM3 survives
    // just for a plain name that is not present, COM99. A missing or empty key means no second
    // port, so an old profile does not inherit the one shown last. A device path is taken although
    // the port list lacks it.
    void secondPortKeysRead()
    {
        QFETCH(QString, port2);
        QFETCH(QString, forward);
        QFETCH(QString, expectedPort2);
        QFETCH(bool, expectedForward);
        Fixture f;
        f.writeProfile("A", unusualSettings());
        {
            IniFile ini(f.file);
            if (port2 != "(none)")
                ini.writeString("A", "CPSET_PORT2", port2);
            if (forward != "(none)")
                ini.writeString("A", "CPSET_Preposilat", forward);
        }
        CommSettings current;
        current.port2 = "COM3";
        CommSettings expected = unusualSettings();
        expected.port2 = expectedPort2;
        expected.forward = expectedForward;
        QCOMPARE(Comm::ReadProfile(IniFile(f.file), "A", kSystemPorts, current), expected);
    }

    // Both keys are left out until a second port is used, so a plain profile keeps its 23 keys.
    // Once present they are rewritten, and on reading their empty port and 0 win over the COM1 and
    // true of the current settings.
    void secondPortKeysWrittenOnceUsed()
    {
        Fixture f;
        f.writeProfile("A", unusualSettings());
        QVERIFY(!IniFile(f.file).valueExists("A", "CPSET_PORT2"));
        QCOMPARE(IniFile(f.file).keys("A").size(), 23);

        CommSettings two = unusualSettings();
        two.port2 = "COM1";
        two.forward = true;
        f.writeProfile("A", two);
        QCOMPARE(Comm::ReadProfile(IniFile(f.file), "A", kSystemPorts, CommSettings{}), two);
        // Back to one port: the keys stay, saying so.
        f.writeProfile("A", unusualSettings());
        // A removed key would give the fallback "(none)". A null QString equals an empty one, so
        // this shows that the key is there without a value.
        QCOMPARE(IniFile(f.file).readString("A", "CPSET_PORT2", "(none)"), QString());
        QCOMPARE(IniFile(f.file).readString("A", "CPSET_Preposilat", "(none)"), "0");
        QCOMPARE(Comm::ReadProfile(IniFile(f.file), "A", kSystemPorts, two), unusualSettings());
    }

    // "Po odpojení znovu otevřít": profiles written before it existed read as off; the key is
    // written once the switch was on, and stays.
    void reconnectSwitchRead_data()
    {
        QTest::addColumn<QString>("value"); // (none) leaves the key out
        QTest::addColumn<bool>("expected");
        QTest::newRow("profile from before") << "(none)" << false;
        QTest::newRow("on") << "1" << true;
        QTest::newRow("off") << "0" << false;
        QTest::newRow("not a number") << "ano" << false;
    }
    void reconnectSwitchRead()
    {
        QFETCH(QString, value);
        QFETCH(bool, expected);
        Fixture f;
        f.writeProfile("A", unusualSettings());
        if (value != "(none)")
            IniFile(f.file).writeString("A", "CPSET_ZnovuOtevrit", value);
        CommSettings current;
        // The current value is the opposite of the expected one, so a read that left the switch
        // alone would fail. A missing key and the text ano thus give off even if the switch was on
        // before.
        current.reconnect = !expected;
        QCOMPARE(Comm::ReadProfile(IniFile(f.file), "A", kSystemPorts, current).reconnect,
                 expected);
    }

    void reconnectSwitchWrittenOnceUsed()
    {
        Fixture f;
        f.writeProfile("A", unusualSettings());
        QVERIFY(!IniFile(f.file).valueExists("A", "CPSET_ZnovuOtevrit"));
        CommSettings on = unusualSettings();
        on.reconnect = true;
        f.writeProfile("A", on);
        QCOMPARE(IniFile(f.file).readString("A", "CPSET_ZnovuOtevrit"), "1");
        QCOMPARE(Comm::ReadProfile(IniFile(f.file), "A", kSystemPorts, CommSettings{}), on);
        f.writeProfile("A", unusualSettings());
        QCOMPARE(IniFile(f.file).readString("A", "CPSET_ZnovuOtevrit", "(none)"), "0");
        QCOMPARE(IniFile(f.file).keys("A").size(), 24);
    }

    // The command line's values of one run: the port and rate are shown but are no edit, so
    // "OK" saves nothing and the profile keeps its own values.
    void overriddenValuesAreNoEdit()
    {
        Fixture f;
        f.writeProfile("A", unusualSettings());
        const QByteArray before = f.dir.readFile("PortProfiles.INI");
        auto profiles = f.start();
        profiles->overrideValues("/dev/ttyACM0", "115200");
        QCOMPARE(profiles->values().line.port, QStringLiteral("/dev/ttyACM0"));
        QCOMPARE(profiles->values().line.baudRate, QStringLiteral("115200"));
        QCOMPARE(profiles->values().line.parity, unusualSettings().line.parity);
        QVERIFY(!profiles->modified());
        // Nothing is modified, so nothing is stored. If the override counted as an edit, the
        // values would go to _Uživatelská and that profile would become the chosen one.
        profiles->commitEdits();
        QCOMPARE(profiles->chosen(), QStringLiteral("A"));
        QCOMPARE(f.dir.readFile("PortProfiles.INI"), before);
    }

    void startUpChoosesTheNamedProfile_data()
    {
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("named") << "B"
                               << "B";
        QTest::newRow("other letter case") << "b"
                                           << "B";
        QTest::newRow("unknown name: the last profile") << "X"
                                                        << "A";
        QTest::newRow("none: the last profile") << ""
                                                << "A";
    }
    // A name given to StartUp comes before LastProfil; an empty or unknown one falls back to it.
    // The object is built directly because Fixture::start() passes no name. LastProfil is A, so B
    // can be chosen through the argument alone.
    void startUpChoosesTheNamedProfile()
    {
        QFETCH(QString, named);
        QFETCH(QString, chosen);
        Fixture f;
        f.writeProfile("A", CommSettings{});
        f.writeProfile("B", unusualSettings());
        App::ProgramSettings().writeString("Strings", "LastProfil", "A");
        PortProfiles profiles(f.file, App::ProgramSettings());
        profiles.StartUp(kSystemPorts, named);
        QCOMPARE(profiles.chosen(), chosen);
        QCOMPARE(profiles.values(), chosen == "B" ? unusualSettings() : CommSettings{});
    }

    // Values are matched in any letter case and come back in the list's own spelling, so ODD reads
    // as Odd. Key names are matched the same way: the value written as cpset_flow is what counts,
    // not the None stored before.
    void listValuesIgnoreLetterCase()
    {
        Fixture f;
        f.writeProfile("A", CommSettings{});
        IniFile(f.file).writeString("A", "cpset_flow", "hardware");
        IniFile(f.file).writeString("A", "CPSET_PARITA", "ODD");
        auto profiles = f.start();
        QCOMPARE(profiles->values().line.flowControl, QStringLiteral("Hardware"));
        QCOMPARE(profiles->values().line.parity, QStringLiteral("Odd"));
    }

    void unusableNumberGivesDefault_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("timeout above range") << "CPSET_TIMEOUT"
                                             << "65536";
        QTest::newRow("timeout negative") << "CPSET_TIMEOUT"
                                          << "-10";
        QTest::newRow("timeout not a number") << "CPSET_TIMEOUT"
                                              << "abc";
        QTest::newRow("hours") << "CPSET_OmezTimeOutHod"
                               << "24";
        QTest::newRow("minutes") << "CPSET_OmezTimeOutMin"
                                 << "60";
        QTest::newRow("seconds") << "CPSET_OmezTimeOutSec"
                                 << "1e3";
        // This switch is on by default and off in the stored profile. The text yes gives true
        // because it is unusable, not because it is understood.
        QTest::newRow("switch not a number") << "CPSET_RTS"
                                             << "yes";
    }
    // An unusable number is not clamped to its range and does not affect other fields: 65536 gives
    // 20, 24 hours give 0, 1e3 seconds give 30, and the rest is read as stored.
    void unusableNumberGivesDefault()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // Turns the expected settings into the result for a given key. A key without an entry here
        // would yield an empty std::function, and calling that throws, so a new row with a new key
        // needs an entry too.
        static const QHash<QString, std::function<void(CommSettings&)>> toDefault{
            {"CPSET_TIMEOUT", [](CommSettings& s) { s.receiveTimeout = 20; }},
            {"CPSET_OmezTimeOutHod", [](CommSettings& s) { s.restrictions.hours = 0; }},
            {"CPSET_OmezTimeOutMin", [](CommSettings& s) { s.restrictions.minutes = 0; }},
            {"CPSET_OmezTimeOutSec", [](CommSettings& s) { s.restrictions.seconds = 30; }},
            {"CPSET_RTS", [](CommSettings& s) { s.rts = true; }}};
        Fixture f;
        f.writeProfile("A", unusualSettings());
        IniFile(f.file).writeString("A", key, value);
        auto profiles = f.start();
        CommSettings expected = unusualSettings();
        toDefault.value(key)(expected);
        QCOMPARE(profiles->values(), expected);
    }

    void garbageFileGivesDefaults()
    {
        Fixture f;
        // Covers text before the first section, a line without an equals sign, an empty key, a
        // known key without a value, an unknown key and a broken header. Just [Odd] yields a name,
        // and the empty CPSET_TIMEOUT reads as the default 20.
        f.dir.writeFile("PortProfiles.INI", "\x01\x02garbage\n[Odd]\nno equals\n=x\nCPSET_BAUD\n"
                                            "Unknown=1\nCPSET_TIMEOUT=\n[[\n");
        auto profiles = f.start();
        QCOMPARE(profiles->names(), QStringList{"Odd"});
        QCOMPARE(profiles->values(), CommSettings{});
    }

    void timeoutActionComesFromItsTwoSwitches_data()
    {
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("send");
        QTest::addColumn<bool>("sendOnTimeout");
        QTest::newRow("cancel") << "1"
                                << "0" << false;
        QTest::newRow("send") << "0"
                              << "1" << true;
        // A missing cancel key does not count as on, although 1 is what a default profile stores;
        // otherwise cancel would win here.
        QTest::newRow("send, cancel missing") << QString() << "1" << true;
        QTest::newRow("both on") << "1"
                                 << "1" << false;
        QTest::newRow("both off") << "0"
                                  << "0" << false;
    }
    // Sending needs CPSET_OmezOdeslat on and CPSET_OmezZrusit off or missing. Both on or both off
    // count as cancelling, the choice that transmits nothing.
    void timeoutActionComesFromItsTwoSwitches()
    {
        QFETCH(QString, cancel);
        QFETCH(QString, send);
        QFETCH(bool, sendOnTimeout);
        Fixture f;
        {
            IniFile ini(f.file);
            if (!cancel.isNull())
                ini.writeString("A", "CPSET_OmezZrusit", cancel);
            ini.writeString("A", "CPSET_OmezOdeslat", send);
        }
        QCOMPARE(f.start()->values().restrictions.sendOnTimeout, sendOnTimeout);
    }

    void saveAsAddsAndChoosesNewName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QString>("message");
        QTest::newRow("new name") << "Modbus 2"
                                  << "Modbus 2" << QString();
        QTest::newRow("spaces trimmed") << "  Nová  "
                                        << "Nová" << QString();
        QTest::newRow("existing, other case")
            << "mODBUS" << QString() << "Zadaný název již existuje !";
        QTest::newRow("czech letters, other case")
            << "čIDLO" << QString() << "Zadaný název již existuje !";
        QTest::newRow("empty") << "   " << QString() << "Název předvolby nesmí být prázdný !";
    }
    // A null added marks the names that must be refused. Refusal shows one error and leaves the
    // list, the file, the choice and the pending edits as they were. An accepted name receives the
    // edited values, while Modbus keeps what it had stored.
    void saveAsAddsAndChoosesNewName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, added);
        QFETCH(QString, message);
        Fixture f;
        f.writeProfile("Modbus", CommSettings{});
        f.writeProfile("Čidlo", CommSettings{});
        auto profiles = f.start();
        profiles->choose("Modbus");
        profiles->edit(unusualSettings());
        const QStringList before = profiles->names();

        f.dialogs.type(typed);
        profiles->saveAs();
        QCOMPARE(f.dialogs.prompts,
                 QStringList{"Uložit tuto předvolbu jako ...: Zadejte název nové předvolby:"});
        if (added.isNull()) {
            QCOMPARE(f.dialogs.asked.size(), 1);
            QCOMPARE(f.dialogs.asked[0].text, message);
            QCOMPARE(f.dialogs.asked[0].kind, MsgKind::Error);
            QCOMPARE(profiles->names(), before);
            QCOMPARE(profiles->chosen(), QStringLiteral("Modbus"));
            QVERIFY(profiles->modified());
            QCOMPARE(IniFile(f.file).sections().size(), 2);
            return;
        }
        QVERIFY(f.dialogs.asked.isEmpty());
        QVERIFY(profiles->names().contains(added));
        QCOMPARE(profiles->chosen(), added);
        QVERIFY(!profiles->modified());
        QCOMPARE(Comm::ReadProfile(IniFile(f.file), added, kSystemPorts, CommSettings{}),
                 unusualSettings());
        QCOMPARE(Comm::ReadProfile(IniFile(f.file), "Modbus", kSystemPorts, CommSettings{}),
                 CommSettings{});
        QCOMPARE(f.lastProfile(), QStringLiteral("Modbus")); // chosen without loading
    }

    void saveAsCancelledChangesNothing()
    {
        Fixture f;
        auto profiles = f.start();
        const QByteArray before = f.dir.readFile("PortProfiles.INI");
        f.dialogs.cancelInput();
        profiles->saveAs();
        QCOMPARE(profiles->names(), QStringList{"Nový"});
        QCOMPARE(f.dir.readFile("PortProfiles.INI"), before);
    }

    void deleteChoosesNeighbour_data()
    {
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<MsgButton>("answer");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("middle") << "B" << mbYes << QStringList{"A", "C"} << "C";
        QTest::newRow("last") << "C" << mbYes << QStringList{"A", "B"} << "B";
        QTest::newRow("first") << "A" << mbYes << QStringList{"B", "C"} << "B";
        QTest::newRow("answered no") << "B" << mbNo << QStringList{"A", "B", "C"} << "B";
    }
    // The choice keeps its place in the list. Removing B at index 1 moves C to index 1, so C is
    // chosen; removing C at index 2 leaves nothing there, so the new last entry, B, is taken.
    void deleteChoosesNeighbour()
    {
        QFETCH(QString, deleted);
        QFETCH(MsgButton, answer);
        QFETCH(QStringList, names);
        QFETCH(QString, chosen);
        Fixture f;
        CommSettings c = unusualSettings();
        f.writeProfile("A", CommSettings{});
        f.writeProfile("B", CommSettings{});
        f.writeProfile("C", c);
        auto profiles = f.start();
        profiles->choose(deleted);

        f.dialogs.answer(answer);
        profiles->remove();
        QCOMPARE(f.dialogs.asked.size(), 1);
        QCOMPARE(f.dialogs.asked[0].text,
                 "Opravdu si přejete předvolbu: \"" + deleted + "\" smazat?");
        QCOMPARE(f.dialogs.asked[0].kind, MsgKind::Confirmation);
        QCOMPARE(f.dialogs.asked[0].buttons, MsgButtons(mbYes | mbNo));
        QCOMPARE(profiles->names(), names);
        QCOMPARE(IniFile(f.file).sections().size(), names.size());
        QCOMPARE(profiles->chosen(), chosen);
        // The neighbour is loaded like a profile picked by hand, so it is recorded as well. A name
        // added by saveAs() is not.
        QCOMPARE(f.lastProfile(), chosen);
        QCOMPARE(profiles->values(), chosen == "C" ? c : CommSettings{});
    }

    // The list may not end up empty, so Nový replaces the removed profile. It takes over the
    // values shown at that moment, unsaved edits included, and not the defaults of a first start.
    // They no longer count as edits.
    void deletingOnlyProfileKeepsControlsAsNovy()
    {
        Fixture f;
        f.writeProfile("Jediný", CommSettings{});
        auto profiles = f.start();
        profiles->edit(unusualSettings());
        f.dialogs.answer(mbYes);
        profiles->remove();
        QCOMPARE(profiles->names(), QStringList{"Nový"});
        QCOMPARE(IniFile(f.file).sections(), QStringList{"Nový"});
        QCOMPARE(profiles->chosen(), QStringLiteral("Nový"));
        QCOMPARE(f.lastProfile(), QStringLiteral("Nový"));
        QCOMPARE(profiles->values(), unusualSettings());
        QVERIFY(!profiles->modified());
    }

    // Confirming unsaved edits leaves the chosen profile's section alone and puts them into
    // _Uživatelská, created or overwritten as needed. LastProfil stays at Modbus, so the edited
    // values are in use just until the next start.
    void commitWithUnsavedEditsGoesToUserProfile()
    {
        Fixture f;
        f.writeProfile("Modbus", CommSettings{});
        auto profiles = f.start();
        profiles->choose("Modbus");
        CommSettings edited = profiles->values();
        edited.line.baudRate = "115200";
        profiles->edit(edited);
        profiles->commitEdits();
        QCOMPARE(profiles->names(), (QStringList{"_Uživatelská", "Modbus"}));
        QCOMPARE(profiles->chosen(), QStringLiteral("_Uživatelská"));
        QCOMPARE(f.lastProfile(), QStringLiteral("Modbus"));
        QVERIFY(!profiles->modified());
        IniFile ini(f.file);
        QCOMPARE(ini.readString("_Uživatelská", "CPSET_BAUD"), QStringLiteral("115200"));
        QCOMPARE(ini.readString("Modbus", "CPSET_BAUD"), QStringLiteral("9600"));

        // A second edit overwrites the user profile; without edits nothing is written.
        edited.line.baudRate = "300";
        profiles->edit(edited);
        profiles->commitEdits();
        QCOMPARE(profiles->names().size(), 2);
        QCOMPARE(IniFile(f.file).readString("_Uživatelská", "CPSET_BAUD"), QStringLiteral("300"));
        const QByteArray before = f.dir.readFile("PortProfiles.INI");
        profiles->commitEdits();
        QCOMPARE(f.dir.readFile("PortProfiles.INI"), before);

        // The next start loads the profile chosen before.
        auto again = f.start();
        QCOMPARE(again->chosen(), QStringLiteral("Modbus"));
        QCOMPARE(again->values().line.baudRate, QStringLiteral("9600"));
    }

    void cancelRestoresChosenProfile()
    {
        Fixture f;
        f.writeProfile("A", unusualSettings());
        f.writeProfile("B", CommSettings{});
        App::ProgramSettings().writeString("Strings", "LastProfil", "A");
        auto profiles = f.start();
        CommSettings edited = profiles->values();
        // Each of the four switches is the reverse of the stored one, so an entry that cancel()
        // failed to put back would differ.
        edited.restrictions.blockWhenActive = {false, true, false, true};
        edited.restrictions.timeoutOn = false;
        profiles->edit(edited);
        profiles->cancel();
        QCOMPARE(profiles->values(), unusualSettings());
        QVERIFY(!profiles->modified());

        // Another profile picked before Storno stays chosen and recorded.
        profiles->choose("B");
        profiles->cancel();
        QCOMPARE(profiles->chosen(), QStringLiteral("B"));
        QCOMPARE(f.lastProfile(), QStringLiteral("B"));
    }

    // An entry counts when its value is the word true in any letter case; yes, FALSE and an empty
    // value leave the port out. Accepted names follow the system ports in the order written, and
    // COM1, already present, is not listed twice.
    void addPortsAppendsEnabledEntries()
    {
        Fixture f;
        IniFile& settings = App::ProgramSettings();
        settings.writeString("AddPorts", "COM15", "true");
        settings.writeString("AddPorts", "COM16", "FALSE");
        settings.writeString("AddPorts", "COM17", "yes");
        settings.writeString("AddPorts", "COM1", "TRUE");
        settings.writeString("AddPorts", "/dev/pts/7", "True");
        settings.writeString("AddPorts", "COM18", "");
        settings.writeString("AddPorts", "rfc2217://[::1]:4001", "TRUE");
        auto profiles = f.start();
        QCOMPARE(profiles->ports(), (QStringList{"COM1", "COM2", "COM3", "COM15", "/dev/pts/7",
                                                 "rfc2217://[::1]:4001"}));
    }
};

// The dialogs are scripted, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestProfiles)
#include "tst_profiles.moc"
