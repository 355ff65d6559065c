/*
 * Runs a CommSession over a fake serial device, first alone and then with TDlg_SetComm on top of
 * it. StartUp() reads the last profile from PortProfiles.INI and applies it; edits then change
 * only the profile values until Ok() brings them to the port, and the tests check each side of
 * that border. The dialog is always built before StartUp(), so its controls must follow what
 * start-up loads. Profiles and program settings have to be written before StartUp() too. The start
 * options in CommStart outlive a fixture and are reset after every test.
 */
#include "SendingFixture.h"

#include "base/core/IniFile.h"
#include "port/core/CommStart.h"
#include "port/widgets/TDlg_SetComm.h"

// Qt
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>

namespace {

using Fixture = SessionFixture<FakeSerialDevice>;

// Follows "Port " and the port's name in the status text of a closed port.
const QString kClosedTail =
    QStringLiteral(" je zavřen.\r\nOtevřít jej můžete kliknutím na LED s nápisem \"Zavřen\".");

// Also makes the profile the last one used, so after several calls StartUp() takes the one written
// last. Call it before StartUp(). QVERIFY returns only from this helper: on a failed write the
// test is marked as failed but runs on, with LastProfil unchanged.
void writeProfile(Fixture& f, const QString& name, const CommSettings& s)
{
    IniFile ini(f.dir.file("PortProfiles.INI"));
    QVERIFY(Comm::WriteProfile(ini, name, s));
    App::ProgramSettings().writeString("Strings", "LastProfil", name);
}

// The line values differ from the defaults (COM1, 9600, 8, 1, None), so a value that was not
// applied shows up in a comparison.
CommSettings modbusSettings()
{
    CommSettings s;
    // Filled by position: port, baud rate, data bits, stop bits, parity, flow control.
    s.line = {"COM2", "19200", "7", "2", "Even", "Software"};
    s.receiveTimeout = 150;
    s.rts = false;
    s.dtr = true;
    s.restrictions.blockWhenActive[LineRing] = true;
    s.restrictions.timeoutOn = true;
    s.restrictions.minutes = 4;
    return s;
}

// The default "(none)" tells a key that was never written from a stored "0" or "1".
QString openFlag()
{
    return App::ProgramSettings().readString("Booleans", "Open", "(none)");
}

} // namespace

class TestSetComm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void startUpAppliesTheLastProfileToThePort()
    {
        Fixture f;
        writeProfile(f, "Modbus", modbusSettings());
        // Has to exist before StartUp(), since a spy records only what is emitted after it is
        // made.
        QSignalSpy caption(&f.session, &CommSession::groupCaptionChanged);
        f.session.StartUp();
        QCOMPARE(f.device.lineSettings(), modbusSettings().line);
        QCOMPARE(f.pipeline.receiveTimeout(), 150);
        // Loading and applying the profile must add up to a single change of the caption.
        QCOMPARE(caption.size(), 1);
        QCOMPARE(f.session.groupCaption(), QStringLiteral("RS232 ;   Zvolená předvolba: Modbus"));
        // Start-up hands the settings to the device without opening it, because no Open flag was
        // stored.
        QVERIFY(!f.device.isOpen());
        QCOMPARE(f.control.statusText(), "Port COM2" + kClosedTail);
    }

    void firstStartNamesNovyInTheCaption()
    {
        Fixture f;
        f.session.StartUp();
        QCOMPARE(f.session.groupCaption(), QStringLiteral("RS232 ;   Zvolená předvolba: Nový"));
        // A first start also writes the profile to the file, so the next one finds a section to
        // load.
        QCOMPARE(IniFile(f.dir.file("PortProfiles.INI")).sections(), QStringList{"Nový"});
    }

    void startUpReopensThePort_data()
    {
        QTest::addColumn<QString>("openBefore");
        QTest::addColumn<bool>("openFails");
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("openAfter");
        QTest::newRow("was open") << "1" << false << true << "1";
        QTest::newRow("was open, fails now") << "1" << true << false << "0";
        QTest::newRow("was closed") << "0" << false << false << "0";
        // A null string means that the key is left out, which an empty one would not do. After
        // start-up the flag is there all the same, as "0".
        QTest::newRow("first start") << QString() << false << false << "0";
    }
    void startUpReopensThePort()
    {
        QFETCH(QString, openBefore);
        QFETCH(bool, openFails);
        QFETCH(bool, opened);
        QFETCH(QString, openAfter);
        Fixture f;
        if (!openBefore.isNull())
            App::ProgramSettings().writeString("Booleans", "Open", openBefore);
        if (openFails) {
            // Makes the fake refuse to open as a port in use, the case that the message below
            // names.
            f.device.openFailure = "busy";
            f.device.openBusy = true;
        }
        f.session.StartUp();
        QCOMPARE(f.device.isOpen(), opened);
        QCOMPARE(openFlag(), openAfter);
        // The status text has one form for an open port and another for a closed one, so its
        // beginning must agree with the outcome of the row.
        QCOMPARE(f.control.statusText().startsWith("Port: COM1; Rychlost: 9600;"), opened);
        QCOMPARE(f.dialogs.asked.size(), openFails ? 1 : 0);
        if (openFails)
            QCOMPARE(f.dialogs.asked[0].text,
                     "Port COM1 nelze otevřít, asi je otevřen jiným programem / službou.");
    }

    void okReopensAnOpenPortWithTheNewSettings()
    {
        Fixture f;
        writeProfile(f, "Modbus", CommSettings{});
        f.session.StartUp();
        QVERIFY(f.control.OpenPort());
        // Changes the values being edited, not the port, as the comparison after it shows.
        f.edit([](CommSettings& v) {
            v.line.baudRate = "115200";
            v.line.flowControl = "Hardware";
            v.receiveTimeout = 50;
        });
        QCOMPARE(f.device.lineSettings().baudRate, QStringLiteral("9600")); // only OK applies

        f.session.Ok();
        // OpenPort() opened the port once; OK closes it once and opens it again, which makes two
        // opens and one close.
        QCOMPARE(f.device.closeCount, 1);
        QCOMPARE(f.device.openCount, 2);
        QVERIFY(f.device.isOpen());
        QCOMPARE(f.control.statusText(), QStringLiteral("Port: COM1; Rychlost: 115200; DataBitů: "
                                                        "8; StopBitů: 1; Parita: None; Flow: "
                                                        "Hardware; Timeout: 50"));
        QCOMPARE(openFlag(), QStringLiteral("1"));
        // Values applied without being saved move to this profile, so "Modbus" keeps its stored
        // ones.
        QCOMPARE(f.profiles().chosen(), QStringLiteral("_Uživatelská"));
        QCOMPARE(f.session.groupCaption(),
                 QStringLiteral("RS232 ;   Zvolená předvolba: _Uživatelská"));
        // The last profile stays "Modbus", so the next start takes the saved values and not the
        // ones tried out here.
        QCOMPARE(App::ProgramSettings().readString("Strings", "LastProfil"),
                 QStringLiteral("Modbus"));
    }

    void okWithAClosedPortRefreshesTheStatus()
    {
        Fixture f;
        f.session.StartUp();
        f.edit([](CommSettings& v) { v.line.port = "COM2"; });
        f.session.Ok();
        QVERIFY(!f.device.isOpen());
        // OK never opens a port that was closed; only the port name in the status text changes.
        QCOMPARE(f.device.openCount, 0);
        QCOMPARE(f.control.statusText(), "Port COM2" + kClosedTail);
    }

    void okThatCannotReopenShowsTheClosedState()
    {
        Fixture f;
        f.session.StartUp();
        QVERIFY(f.control.OpenPort());
        // Set after the first open has succeeded, so only the reopening inside Ok() fails.
        f.device.openFailure = "gone";
        f.session.Ok();
        QVERIFY(!f.device.isOpen());
        QCOMPARE(f.dialogs.asked.size(), 1);
        QCOMPARE(f.control.statusText(), "Port COM1" + kClosedTail);
        // The flag follows the real state of the port, so the next start will not try to open it.
        QCOMPARE(openFlag(), QStringLiteral("0"));
    }

    void okTriesTheHeldSendAgain()
    {
        Fixture f;
        f.session.StartUp();
        f.edit([](CommSettings& v) { v.restrictions.sendOnlyWhenActive[LineDsr] = true; });
        QVERIFY(f.control.OpenPort());
        // DSR is not active on the fake, so the send is held instead of written.
        QCOMPARE(f.session.composer().SendBytes("0102", false, true), int(SendHeld));
        f.edit([](CommSettings& v) { v.restrictions.sendOnlyWhenActive[LineDsr] = false; });
        f.session.Ok();
        QVERIFY(!f.session.restrictions().holding());
        // The bytes come from the held send: lifting the condition and pressing OK is enough,
        // without a second SendBytes().
        QCOMPARE(f.device.writes, QByteArrayList{QByteArray::fromHex("0102")});
    }

    // The two lines have opposite values in both rows, so mixing up RTS and DTR would fail.
    void lineSwitchesFollowTheControls_data()
    {
        QTest::addColumn<bool>("rts");
        QTest::addColumn<bool>("dtr");
        QTest::newRow("RTS off, DTR on") << false << true;
        QTest::newRow("RTS on, DTR off") << true << false;
    }
    void lineSwitchesFollowTheControls()
    {
        QFETCH(bool, rts);
        QFETCH(bool, dtr);
        Fixture f;
        f.session.StartUp();
        f.edit([&](CommSettings& v) {
            v.rts = rts;
            v.dtr = dtr;
        });
        QVERIFY(f.control.OpenPort()); // no OK needed
        QCOMPARE(f.device.rts, rts);
        QCOMPARE(f.device.dtr, dtr);
        // The LEDs are checked apart from the device, as they could be right while the line is
        // wrong, or the reverse.
        QCOMPARE(f.control.leds().rts, rts);
        QCOMPARE(f.control.leds().dtr, dtr);
    }

    void unknownLineNamesGiveSafeDefaults_data()
    {
        QTest::addColumn<LineSettings>("in");
        QTest::addColumn<LineSettings>("out");
        // Uses rarer names instead of the defaults, so that a known name replaced by its default
        // would be noticed.
        const LineSettings known{"ttyUSB0", "Custom", "5", "1.5", "Space", "Software"};
        QTest::newRow("all known") << known << known;
        // Each unknown field is replaced on its own, while the port name passes through. Flow
        // control falls back to "Custom", not to "None".
        QTest::newRow("none known") << LineSettings{"x", "fast", "9", "3", "odd", "XON"}
                                    << LineSettings{"x", "9600", "8", "1", "None", "Custom"};
        // 9601 is no listed rate, but it is a number, so it is kept; "fast" in the row above is
        // not and gives 9600.
        QTest::newRow("typed rate") << LineSettings{"x", "9601", "8", "1", "None", "None"}
                                    << LineSettings{"x", "9601", "8", "1", "None", "None"};
    }
    void unknownLineNamesGiveSafeDefaults()
    {
        QFETCH(LineSettings, in);
        QFETCH(LineSettings, out);
        QCOMPARE(Comm::PortLineSettings(in), out);
    }

    // Qt Test calls this slot by its name after every test function and data row, even a failed
    // one. Without it the static start options would reach the next test's StartUp().
    void cleanup() { CommStart::SetOptions({}); }

    // The profile's switch "Po odpojení znovu otevřít" is in force once applied: a port that
    // cannot be opened is then awaited instead of reported.
    void reconnectSwitchTakesEffectOnOk()
    {
        Fixture f;
        CommSettings s = modbusSettings();
        s.reconnect = true;
        writeProfile(f, "Modbus", s);
        TDlg_SetComm dlg(f.session);
        // Start-up counts as applying the profile, so the switch is in force without a press of
        // OK.
        f.session.StartUp();
        QVERIFY(dlg.CPSET_ZnovuOtevrit->isChecked());
        QCOMPARE(dlg.CPSET_ZnovuOtevrit->text(), QStringLiteral("Po odpojení znovu otevřít"));
        QVERIFY(f.control.reconnect());
        dlg.CPSET_ZnovuOtevrit->setChecked(false);
        QVERIFY(f.control.reconnect()); // not before "OK"
        dlg.Butt_CpsetOK->click();
        QVERIFY(!f.control.reconnect());
    }

    // What the command line asks for one run: another profile, its port and rate replaced,
    // the port opened; nothing of it is written, Booleans/Open included.
    void startOptionsApplyForThisRunOnly_data()
    {
        // Both rows leave the port closed on a normal start, so only the start option can open it.
        QTest::addColumn<QString>("openBefore");
        QTest::newRow("was closed") << "0";
        QTest::newRow("first start") << QString();
    }
    void startOptionsApplyForThisRunOnly()
    {
        QFETCH(QString, openBefore);
        Fixture f;
        writeProfile(f, "Modbus", modbusSettings());
        // Written second, so this is the last profile used, and the start option has to win over
        // it.
        writeProfile(f, "Jiná", CommSettings{});
        if (!openBefore.isNull())
            App::ProgramSettings().writeString("Booleans", "Open", openBefore);
        // The raw bytes are compared at the end, so even a rewrite that kept all the values but
        // changed their layout would be found.
        const QByteArray profilesBefore = f.dir.readFile("PortProfiles.INI");
        // By position: profile, port, baud rate, open, reconnect. The name is given in lower case
        // and must still find "Modbus".
        CommStart::SetOptions({"modbus", "/dev/ttyUSB7", "115200", true, false, {}});
        TDlg_SetComm dlg(f.session);
        f.session.StartUp();
        // Only the port and the rate are replaced; data bits, parity and the rest must come from
        // the profile.
        LineSettings expected = modbusSettings().line;
        expected.port = "/dev/ttyUSB7";
        expected.baudRate = "115200";
        QCOMPARE(f.device.lineSettings(), expected);
        QCOMPARE(f.pipeline.receiveTimeout(), modbusSettings().receiveTimeout);
        QVERIFY(f.device.isOpen());
        QCOMPARE(CommStart::State(), PortStartState::Open);
        QCOMPARE(f.session.groupCaption(), QStringLiteral("RS232 ;   Zvolená předvolba: Modbus"));
        QCOMPARE(dlg.CPSET_PORT->currentText(), QStringLiteral("/dev/ttyUSB7"));
        QCOMPARE(dlg.CPSET_BAUD->currentText(), QStringLiteral("115200"));
        // The replaced port and rate are shown in the dialog but do not count as edits, so there
        // is nothing to save.
        QVERIFY(!dlg.Butt_UlozitPredvolbu->isEnabled());
        // A flag that did not exist must not be created either, hence the separate expectation for
        // a first start.
        QCOMPARE(openFlag(), openBefore.isNull() ? QStringLiteral("(none)") : openBefore);
        QCOMPARE(f.dir.readFile("PortProfiles.INI"), profilesBefore);
        QVERIFY(f.dialogs.asked.isEmpty());
    }

    void startOptionReconnectAwaitsAMissingPort()
    {
        Fixture f;
        CommStart::SetOptions({QString(), "/dev/ttyUSB7", QString(), true, true, {}});
        f.device.openFailure = "No such file or directory";
        f.session.StartUp();
        QVERIFY(!f.device.isOpen());
        // With reconnect on, the failed open becomes a wait: the state is Awaited and no dialog
        // appears.
        QVERIFY(f.control.awaiting());
        QCOMPARE(CommStart::State(), PortStartState::Awaited);
        QVERIFY(f.dialogs.asked.isEmpty());
        f.device.openFailure.clear();
        // The port is opened by a later attempt of the control itself, so the test runs the event
        // loop for up to a second.
        QTRY_VERIFY_WITH_TIMEOUT(f.device.isOpen(), 1000);
    }

    // The same failure as in the test above with reconnect off: now it is reported once and the
    // state is Closed. The Open flag is still not written, because the options hold for one run.
    void startOpenFailureWithoutReconnectIsReported()
    {
        Fixture f;
        CommStart::SetOptions({QString(), "/dev/ttyUSB7", QString(), true, false, {}});
        f.device.openFailure = "No such file or directory";
        f.session.StartUp();
        QCOMPARE(CommStart::State(), PortStartState::Closed);
        QCOMPARE(f.dialogs.asked.size(), 1);
        QCOMPARE(openFlag(), QStringLiteral("(none)"));
    }

    void dialogShowsTheValuesInForce()
    {
        Fixture f;
        writeProfile(f, "Modbus", modbusSettings());
        TDlg_SetComm dlg(f.session);
        f.session.StartUp();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Nastavení komunikace"));
        QCOMPARE(dlg.CPSET_Predvolby->currentText(), QStringLiteral("Modbus"));
        QCOMPARE(dlg.CPSET_PORT->currentText(), QStringLiteral("COM2"));
        QCOMPARE(dlg.CPSET_BAUD->currentText(), QStringLiteral("19200"));
        QCOMPARE(dlg.CPSET_PARITA->currentText(), QStringLiteral("Even"));
        QCOMPARE(dlg.CPSET_FLOW->currentText(), QStringLiteral("Software"));
        QCOMPARE(dlg.CPSET_TIMEOUT->value(), 150);
        QVERIFY(!dlg.CPSET_RTS->isChecked());
        QVERIFY(dlg.CPSET_DTR->isChecked());
        QVERIFY(dlg.CPSET_NevysilatPri[LineRing]->isChecked());
        // The two RING boxes are disabled, yet a value from the profile is shown in them.
        QVERIFY(!dlg.CPSET_NevysilatPri[LineRing]->isEnabled());
        QVERIFY(!dlg.CPSET_VysilatPri[LineRing]->isEnabled());
        QCOMPARE(dlg.CPSET_OmezTimeOutMin->value(), 4);
        // modbusSettings() leaves this choice alone, so the default is what is checked.
        QVERIFY(dlg.CPSET_OmezZrusit->isChecked());
        QVERIFY(dlg.CPSET_OmezTimeOutSec->isEnabled());
        // Filling the controls from a profile must not look like an edit by the user.
        QVERIFY(!dlg.Butt_UlozitPredvolbu->isEnabled());
        QCOMPARE(dlg.CPSET_TIMEOUT->maximum(), 65535);
        QCOMPARE(dlg.CPSET_TIMEOUT->singleStep(), 10);
        QCOMPARE(dlg.CPSET_Predvolby->maxVisibleItems(), 25);
    }

    // One row or more for each kind of control, so that a control not connected to the profile
    // values is found by its name.
    void editingAnyControlEnablesSave_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("list") << "CPSET_STOPB";
        QTest::newRow("spin box") << "CPSET_OmezTimeOutHod";
        QTest::newRow("check box") << "CPSET_VysilatPri_DCD";
        // Qt ignores unchecking the chosen button of an exclusive group, so the row needs one that
        // is off at the start; the default is CPSET_OmezZrusit.
        QTest::newRow("radio button") << "CPSET_OmezOdeslat";
        QTest::newRow("timeout switch") << "CPSET_OmezTimeout";
        QTest::newRow("terminal line end") << "CPSET_TermEnter";
        QTest::newRow("local echo") << "CPSET_TermEcho";
        QTest::newRow("baud rate") << "CPSET_BAUD";
        QTest::newRow("reconnect switch") << "CPSET_ZnovuOtevrit";
    }
    void editingAnyControlEnablesSave()
    {
        QFETCH(QString, control);
        Fixture f;
        TDlg_SetComm dlg(f.session);
        f.session.StartUp();
        QWidget* w = dlg.findChild<QWidget*>(control);
        QVERIFY(w);
        // An enabled Save button alone would not prove that the new value reached the profile, so
        // the values are compared too.
        const CommSettings before = f.profiles().values();
        // The casts choose an edit that suits the widget; QAbstractButton covers both check boxes
        // and radio buttons. The last list entry is taken because it differs from the default at
        // the start.
        if (auto* box = qobject_cast<QComboBox*>(w))
            box->setCurrentIndex(box->count() - 1);
        else if (auto* spin = qobject_cast<QSpinBox*>(w))
            spin->setValue(spin->value() + 1);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setChecked(!button->isChecked());
        QVERIFY(dlg.Butt_UlozitPredvolbu->isEnabled());
        QVERIFY(f.profiles().values() != before);

        dlg.Butt_UlozitPredvolbu->click();
        QVERIFY(!dlg.Butt_UlozitPredvolbu->isEnabled());
        // Read back through a new IniFile over plain defaults, so a value that was not written
        // would come back as its default and differ.
        QCOMPARE(Comm::ReadProfile(IniFile(f.dir.file("PortProfiles.INI")), "Nový",
                                   f.profiles().ports(), CommSettings{}),
                 f.profiles().values());
    }

    void timeoutSwitchEnablesItsControls()
    {
        Fixture f;
        TDlg_SetComm dlg(f.session);
        f.session.StartUp();
        const QList<QWidget*> controls{dlg.CPSET_OmezTimeOutHod, dlg.CPSET_OmezTimeOutMin,
                                       dlg.CPSET_OmezTimeOutSec, dlg.CPSET_OmezOdeslat,
                                       dlg.CPSET_OmezZrusit};
        // The time limit is off by default, so its controls start disabled.
        for (QWidget* w : controls)
            QVERIFY(!w->isEnabled());
        dlg.CPSET_OmezTimeout->click();
        for (QWidget* w : controls)
            QVERIFY(w->isEnabled());
        QVERIFY(f.profiles().values().restrictions.timeoutOn);
    }

    void stornoRestoresTheControls()
    {
        Fixture f;
        writeProfile(f, "Modbus", modbusSettings());
        TDlg_SetComm dlg(f.session);
        f.session.StartUp();
        // Shown first, because a dialog that was never shown would pass the isVisible() check
        // below.
        dlg.show();
        dlg.CPSET_NevysilatPri[LineCts]->click();
        dlg.CPSET_BAUD->setCurrentIndex(1);
        dlg.Butt_CpsetStorno->click();
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(!dlg.CPSET_NevysilatPri[LineCts]->isChecked());
        QCOMPARE(dlg.CPSET_BAUD->currentText(), QStringLiteral("19200"));
        // Storno has to put back the profile values and not only the controls; otherwise a later
        // OK would apply the abandoned edits.
        QCOMPARE(f.profiles().values(), modbusSettings());
        QCOMPARE(f.device.lineSettings(), modbusSettings().line);
    }

    void choosingAProfileLoadsIt()
    {
        Fixture f;
        writeProfile(f, "Modbus", modbusSettings());
        // Written last, so start-up takes "Alfa" with its 9600 baud, and choosing "Modbus" is a
        // real change.
        writeProfile(f, "Alfa", CommSettings{});
        TDlg_SetComm dlg(f.session);
        f.session.StartUp();
        QCOMPARE(dlg.CPSET_Predvolby->count(), 2);
        dlg.CPSET_Predvolby->setCurrentText("Modbus");
        // Called directly, since setting the text from code does not emit activated() as a user's
        // choice would.
        dlg.CPSET_PredvolbyChange();
        QCOMPARE(dlg.CPSET_BAUD->currentText(), QStringLiteral("19200"));
        // The choice is remembered at once, without OK, while the device keeps the rate of "Alfa".
        QCOMPARE(App::ProgramSettings().readString("Strings", "LastProfil"),
                 QStringLiteral("Modbus"));
        QCOMPARE(f.device.lineSettings().baudRate, QStringLiteral("9600")); // port untouched
    }

    void saveAsAndDeleteUpdateTheList()
    {
        Fixture f;
        TDlg_SetComm dlg(f.session);
        f.session.StartUp();
        // The answer has to be ready before the click, because the question is asked while the
        // click is being handled.
        f.dialogs.type("Druhá");
        dlg.Butt_UlozitJako->click();
        QCOMPARE(dlg.CPSET_Predvolby->count(), 2);
        QCOMPARE(dlg.CPSET_Predvolby->currentText(), QStringLiteral("Druhá"));
        f.dialogs.answer(mbYes);
        dlg.Butt_Smazat->click();
        QCOMPARE(dlg.CPSET_Predvolby->count(), 1);
        // After the deletion the list falls back to the profile that is left.
        QCOMPARE(dlg.CPSET_Predvolby->currentText(), QStringLiteral("Nový"));
    }

    void okButtonAppliesAndCloses()
    {
        Fixture f;
        TDlg_SetComm dlg(f.session);
        f.session.StartUp();
        dlg.show();
        dlg.CPSET_BAUD->setCurrentText("57600");
        dlg.Butt_CpsetOK->click();
        QVERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(f.device.lineSettings().baudRate, QStringLiteral("57600"));
        // The new rate was applied but not saved under "Nový", so the dialog now shows the user
        // profile.
        QCOMPARE(dlg.CPSET_Predvolby->currentText(), QStringLiteral("_Uživatelská"));
    }

    // keptOnLoad tells what a later load shows. Network names are kept by their form, even without
    // a port number, but a device path is kept only if it exists, as /dev/null does.
    void aTypedPortNameIsStoredAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("keptOnLoad");
        QTest::newRow("RFC 2217 port") << "rfc2217://[::1]:4001" << true;
        QTest::newRow("raw TCP port") << "tcp://ser2net.lab:3001" << true;
        QTest::newRow("malformed network port") << "tcp://ser2net.lab" << true;
        QTest::newRow("existing device path") << "/dev/null" << true;
        QTest::newRow("missing device") << "/dev/ttyNOSUCH0" << false;
    }
    void aTypedPortNameIsStoredAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(bool, keptOnLoad);
        Fixture f;
        TDlg_SetComm dlg(f.session);
        f.session.StartUp();
        dlg.show();
        // Cleared first, or the keys would be added to the "COM1" already there.
        dlg.CPSET_PORT->lineEdit()->clear();
        QTest::keyClicks(dlg.CPSET_PORT->lineEdit(), typed);
        QVERIFY(dlg.Butt_UlozitPredvolbu->isEnabled());
        dlg.Butt_CpsetOK->click();
        QCOMPARE(f.device.lineSettings().port, typed);
        // The typed name is used but does not become a new entry of the list.
        QCOMPARE(dlg.CPSET_PORT->count(), f.profiles().ports().size());
        // OK writes the name unchanged, even that of a missing device; the replacement happens on
        // loading.
        QCOMPARE(
            IniFile(f.dir.file("PortProfiles.INI")).readString("_Uživatelská", "CPSET_PORT", ""),
            typed);

        // Loaded again, it is shown as typed unless it names a device that is not there.
        f.profiles().choose("Nový");
        // Another profile is chosen in between, so that the next choice really loads the stored
        // name again.
        QCOMPARE(dlg.CPSET_PORT->currentText(), QStringLiteral("COM1"));
        f.profiles().choose("_Uživatelská");
        QCOMPARE(dlg.CPSET_PORT->currentText(), keptOnLoad ? typed : QStringLiteral("COM1"));
    }

    void terminalSettingsAreKeptInTheProfile()
    {
        Fixture f;
        CommSettings s = modbusSettings();
        s.terminal = {LineEnd::CrLf, true};
        writeProfile(f, "Terminál", s);
        // Written last, so start-up begins with the profile whose terminal settings are the
        // defaults.
        writeProfile(f, "Modbus", modbusSettings());
        TDlg_SetComm dlg(f.session);
        f.session.StartUp();
        QCOMPARE(dlg.CPSET_TermEnter->currentText(), QStringLiteral("CR"));
        QVERIFY(!dlg.CPSET_TermEcho->isChecked());
        // A profile of earlier versions has neither key, and gets none by being saved.
        dlg.Butt_UlozitPredvolbu->click();
        // Opened after the click, so that it reads the file as saved.
        IniFile ini(f.dir.file("PortProfiles.INI"));
        QVERIFY(!ini.valueExists("Modbus", "CPSET_TermEnter"));
        QVERIFY(!ini.valueExists("Modbus", "CPSET_TermEcho"));

        f.profiles().choose("Terminál");
        QCOMPARE(dlg.CPSET_TermEnter->currentText(), QStringLiteral("CR LF"));
        QVERIFY(dlg.CPSET_TermEcho->isChecked());
        // The list has its entries in the order of LineEnd, so the enum value serves as the index.
        dlg.CPSET_TermEnter->setCurrentIndex(int(LineEnd::Lf));
        dlg.CPSET_TermEcho->click();
        dlg.Butt_UlozitPredvolbu->click();
        const IniFile saved(f.dir.file("PortProfiles.INI"));
        QCOMPARE(saved.readString("Terminál", "CPSET_TermEnter"), QStringLiteral("LF"));
        // Echo off is written as "0" here, although "Modbus", with echo off as well, was saved
        // without the key.
        QCOMPARE(saved.readString("Terminál", "CPSET_TermEcho"), QStringLiteral("0"));
        QCOMPARE(
            Comm::ReadProfile(saved, "Terminál", f.profiles().ports(), CommSettings{}).terminal,
            (TerminalOptions{LineEnd::Lf, false}));
    }

    void aTypedBaudRateReachesThePort_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("applied");
        QTest::newRow("a rate of its own") << "250000"
                                           << "250000";
        QTest::newRow("a listed rate typed") << "19200"
                                             << "19200";
        // Refused keys leave the selected "9600" in place, so for this row and the next OK finds
        // no edit to apply.
        QTest::newRow("letters are not taken") << "fast"
                                               << "9600";
        QTest::newRow("zero is not taken") << "0"
                                           << "9600";
    }
    void aTypedBaudRateReachesThePort()
    {
        QFETCH(QString, typed);
        QFETCH(QString, applied);
        Fixture f;
        TDlg_SetComm dlg(f.session);
        f.session.StartUp();
        dlg.show();
        // Opened first, so that OK has to reopen the port and the new rate appears in the status
        // text.
        QVERIFY(f.control.OpenPort());
        // The first accepted key replaces the whole rate; without the selection "250000" would be
        // joined to "9600".
        dlg.CPSET_BAUD->lineEdit()->selectAll();
        QTest::keyClicks(dlg.CPSET_BAUD->lineEdit(), typed);
        dlg.Butt_CpsetOK->click();
        QCOMPARE(f.device.lineSettings().baudRate, applied);
        QVERIFY(f.control.statusText().contains("; Rychlost: " + applied + ";"));
        // An accepted rate is an unsaved edit and lands in the user profile. With "fast" or "0"
        // nothing changed, so "Nový" is still the profile to look in.
        QCOMPARE(IniFile(f.dir.file("PortProfiles.INI"))
                     .readString(applied == "9600" ? "Nový" : "_Uživatelská", "CPSET_BAUD"),
                 applied);
    }

    // The script name has no control in the dialog. An edit must change its own field in the
    // loaded values; settings rebuilt from the controls alone would lose the script.
    void valuesWithoutAControlSurviveEdits()
    {
        Fixture f;
        CommSettings s = modbusSettings();
        s.script = QStringLiteral("modbus-slave.js");
        writeProfile(f, "Skript", s);
        TDlg_SetComm dlg(f.session);
        f.session.StartUp();
        dlg.CPSET_DTR->click();
        QCOMPARE(f.profiles().values().script, QStringLiteral("modbus-slave.js"));
    }
};

QTEST_MAIN(TestSetComm)
#include "tst_setcomm.moc"
