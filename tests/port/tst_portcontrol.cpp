/*
 * Checks PortControl against a fake device whose failures, input lines and hang-ups the tests set
 * by hand. A test builds its own fixture, acts on the control or the device, then reads the
 * results from the status text, captions, LEDs, dialogs, the log and the open flag in the settings
 * file. The later tests turn reconnect on, where a lost or unavailable port is retried by a timer
 * instead of being reported. Effects that depend on timers or queued events are awaited with QTRY
 * macros or qWait, which keep the event loop running; the rest must hold as soon as the call
 * returns.
 */
#include "base/core/Log.h"
#include "port/PortFixture.h"

// Qt
#include <QtTest>

namespace {

using Fixture = PortFixture<FakeSerialDevice>;

// The status once a port has been closed or has failed to open. A control that has done neither
// shows a shorter text without a name.
const QString kClosedCom3 = QStringLiteral(
    "Port COM3 je zavřen.\r\nOtevřít jej můžete kliknutím na LED s nápisem \"Zavřen\".");
const QString kAwaitedCom3 =
    QStringLiteral("Port COM3 není k dispozici, čeká se na jeho návrat.\r\nČekání zrušíte "
                   "kliknutím na LED s nápisem \"Zavřen\".");

// The application log's entries while it lives.
struct LogLines
{
    // SetLogSink hands back the sink it replaces, which is kept for the destructor. The new sink
    // captures this, so the object must stay where it is while installed.
    LogLines()
    {
        previous = Diag::SetLogSink([this](LogKind kind, const QString& text) {
            lines.append({kind, text});
        });
    }
    // Puts the earlier sink back, so nothing logged later reaches a destroyed object. Tests
    // declare this after the fixture, so it goes first and the fixture's teardown logs to the
    // earlier sink.
    ~LogLines() { Diag::SetLogSink(std::move(previous)); }
    QList<QPair<LogKind, QString>> lines;
    Diag::LogSink previous;
};

} // namespace

class TestPortControl : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void statusFollowsOpenAndClose()
    {
        Fixture f;
        QCOMPARE(f.control.objectName(), QStringLiteral("PortControl"));
        QCOMPARE(f.control.statusText(), QStringLiteral("Port je zavřen."));
        // Attached before the open, so that signals sent during OpenPort are counted.
        QSignalSpy status(&f.control, &PortControl::statusChanged);

        QVERIFY(f.control.OpenPort());
        QCOMPARE(f.control.statusText(),
                 QStringLiteral("Port: COM3; Rychlost: 9600; DataBitů: 8; StopBitů: 1; Parita: "
                                "None; Flow: None; Timeout: 20"));
        QCOMPARE(f.control.connectionCaption(), QStringLiteral("Otevřen"));
        QCOMPARE(f.control.connectionHint(), QStringLiteral("Zavře port"));
        QVERIFY(f.control.leds().open);
        QVERIFY(openFlagInFile());
        // A lower bound, since opening may announce the status more than once.
        QVERIFY(status.count() >= 1);

        f.control.ClosePort();
        QCOMPARE(f.control.statusText(), kClosedCom3);
        QCOMPARE(f.control.connectionCaption(), QStringLiteral("Zavřen"));
        QCOMPARE(f.control.connectionHint(), QStringLiteral("Otevře port"));
        QVERIFY(!f.control.leds().open);
        QVERIFY(!openFlagInFile());
        QVERIFY(f.dialogs.asked.isEmpty());
    }

    void statusNamesTheSettingsInForce_data()
    {
        QTest::addColumn<int>("timeout");
        QTest::addColumn<QString>("text");
        QTest::newRow("20 ms") << 20
                               << "Port: ttyUSB0; Rychlost: 115200; DataBitů: 7; StopBitů: 2; "
                                  "Parita: Even; Flow: Hardware; Timeout: 20";
        QTest::newRow("250 ms") << 250
                                << "Port: ttyUSB0; Rychlost: 115200; DataBitů: 7; StopBitů: 2; "
                                   "Parita: Even; Flow: Hardware; Timeout: 250";
        // A timeout of 0 runs as the smallest timer period.
        QTest::newRow("0 ms") << 0
                              << "Port: ttyUSB0; Rychlost: 115200; DataBitů: 7; StopBitů: 2; "
                                 "Parita: Even; Flow: Hardware; Timeout: 1";
    }
    void statusNamesTheSettingsInForce()
    {
        QFETCH(int, timeout);
        QFETCH(QString, text);
        Fixture f;
        // The values are port, speed, data bits, stop bits, parity and flow control, in the order
        // the status text shows them.
        f.device.setLineSettings({QStringLiteral("ttyUSB0"), QStringLiteral("115200"),
                                  QStringLiteral("7"), QStringLiteral("2"), QStringLiteral("Even"),
                                  QStringLiteral("Hardware")});
        // Set before opening, and the status must show the period in force rather than the number
        // given: 250 stays 250, while 0 is shown as 1.
        f.pipeline.setReceiveTimeout(timeout);
        QVERIFY(f.control.OpenPort());
        QCOMPARE(f.control.statusText(), text);
    }

    void openFailureIsReportedAndThePortStaysClosed_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("secondLine");
        QTest::newRow("COM name") << "COM7" << false << "\r\nZařízení neexistuje.";
        QTest::newRow("device path") << "/dev/ttyUSB9" << false << "\r\nZařízení neexistuje.";
        QTest::newRow("busy device") << "/dev/ttyUSB9" << true << "";
    }
    void openFailureIsReportedAndThePortStaysClosed()
    {
        QFETCH(QString, port);
        QFETCH(bool, busy);
        QFETCH(QString, secondLine);
        Fixture f(port);
        // The device has a reason to give in both cases. For a busy device it must stay out of the
        // message, because the first line already says that another program may have the port
        // open.
        f.device.openFailure = busy ? QStringLiteral("Zařízení používá jiný program.")
                                    : QStringLiteral("Zařízení neexistuje.");
        f.device.openBusy = busy;
        f.control.PortIsClosed();
        QVERIFY(!f.control.OpenPort());
        QCOMPARE(f.dialogs.asked.size(), 1);
        QCOMPARE(f.dialogs.asked[0].text, "Port " + port +
                                              " nelze otevřít, asi je otevřen jiným programem / "
                                              "službou." +
                                              secondLine);
        QCOMPARE(f.dialogs.asked[0].kind, MsgKind::Error);
        QCOMPARE(f.dialogs.asked[0].buttons, MsgButtons(mbOk));
        QCOMPARE(f.control.connectionCaption(), QStringLiteral("Zavřen"));
        // The closed status names the port that was tried, so a failed open still tells the user
        // which one it was.
        QVERIFY(f.control.statusText().startsWith("Port " + port + " je zavřen."));
        QVERIFY(!f.control.leds().open);
    }

    // One handler does both: it opens a closed port and closes an open one. The counts of 1 show
    // that neither click did more than its own half.
    void clickOnTheLedTogglesThePort()
    {
        Fixture f;
        f.control.ComOpenedLedClick();
        QVERIFY(f.device.isOpen());
        f.control.ComOpenedLedClick();
        QVERIFY(!f.device.isOpen());
        QCOMPARE(f.control.statusText(), kClosedCom3);
        QCOMPARE(f.device.openCount, 1);
        QCOMPARE(f.device.closeCount, 1);
    }

    void outputLinesFollowTheSwitches_data()
    {
        QTest::addColumn<bool>("rts");
        QTest::addColumn<bool>("dtr");
        QTest::newRow("RTS on, DTR off") << true << false;
        QTest::newRow("RTS off, DTR on") << false << true;
        QTest::newRow("both on") << true << true;
        QTest::newRow("both off") << false << false;
    }
    void outputLinesFollowTheSwitches()
    {
        QFETCH(bool, rts);
        QFETCH(bool, dtr);
        Fixture f;
        // Starts the device's lines at the opposite of what is wanted, so a match after opening
        // proves that OpenPort set them. For RTS on, the device begins with it off.
        f.device.rts = !rts;
        f.device.dtr = !dtr;
        f.control.setLineSwitches(rts, dtr);
        QVERIFY(f.control.OpenPort());
        QCOMPARE(f.device.rts, rts);
        QCOMPARE(f.device.dtr, dtr);
        QCOMPARE(f.control.leds().rts, rts);
        QCOMPARE(f.control.leds().dtr, dtr);
        f.control.ClosePort();
        // The LEDs go dark on closing even for lines that were switched on.
        QVERIFY(!f.control.leds().rts);
        QVERIFY(!f.control.leds().dtr);
    }

    void defaultSwitchesAreRtsOnDtrOff()
    {
        // No switches are set here, so the lines show the control's own defaults.
        Fixture f;
        QVERIFY(f.control.OpenPort());
        QVERIFY(f.device.rts);
        QVERIFY(!f.device.dtr);
    }

    // A device that opens but refuses RTS or DTR must not be left open: the user gets the usual
    // message, the status reads closed and the open flag is off.
    void failureToSetTheLinesIsAnOpenFailure()
    {
        Fixture f;
        f.device.lineSetFails = true;
        QVERIFY(!f.control.OpenPort());
        QVERIFY(!f.device.isOpen());
        QCOMPARE(f.dialogs.asked.size(), 1);
        QCOMPARE(
            f.dialogs.asked[0].text,
            QStringLiteral("Port COM3 nelze otevřít, asi je otevřen jiným programem / službou."));
        QCOMPARE(f.control.statusText(), kClosedCom3);
        QVERIFY(!openFlagInFile());
    }

    // With hardware flow control RTS belongs to the driver, so the control leaves it alone
    // although the switch asks for it. DTR takes no part in that and still follows its switch.
    void hardwareFlowLeavesRtsToTheDriver()
    {
        Fixture f;
        LineSettings line = f.device.lineSettings();
        line.flowControl = QStringLiteral("Hardware");
        f.device.setLineSettings(line);
        f.control.setLineSwitches(true, true);
        QVERIFY(f.control.OpenPort());
        QVERIFY(!f.device.rts);
        QVERIFY(f.device.dtr);
        QVERIFY(f.dialogs.asked.isEmpty());
    }

    void keepFlagLeavesTheOpenSettingAlone()
    {
        Fixture f;
        // Stored as true beforehand, so that a control which cleared it while the keep flag is on
        // would be noticed.
        App::ProgramSettings().writeBool(QStringLiteral("Booleans"), QStringLiteral("Open"), true);
        f.control.setKeepOpenFlag(true);
        f.control.PortIsClosed();
        QVERIFY(f.control.OpenPort());
        f.control.ClosePort();
        QVERIFY(openFlagInFile());
        // Turning the keep flag off lets closing write again: the next PortIsClosed() stores the
        // port as closed.
        f.control.setKeepOpenFlag(false);
        f.control.PortIsClosed();
        QVERIFY(!openFlagInFile());
    }

    void inputLinesDriveTheLedsAndWakeAHeldSend()
    {
        Fixture f;
        // The values stand for CTS, DSR, ring and DCD, in that order, as the LEDs checked below
        // show.
        f.device.setInputLines({true, false, false, false});
        QSignalSpy changed(&f.control, &PortControl::inputLineChanged);
        QVERIFY(f.control.OpenPort());
        // The levels reported on opening are changes too.
        QCOMPARE(changed.count(), 3);
        QVERIFY(f.control.leds().cts);

        f.device.setInputLines({true, true, false, false});
        f.device.setInputLines({true, true, false, true});
        // Each of the two calls changed one line, DSR and then DCD, so the count goes from 3 to 5.
        QCOMPARE(changed.count(), 5);
        QVERIFY(f.control.leds().dsr);
        QVERIFY(f.control.leds().dcd);

        // A ring lights its LED for a second and wakes nothing.
        f.device.setInputLines({true, true, true, true});
        QCOMPARE(changed.count(), 5);
        QVERIFY(f.control.leds().ring);
        // Half the period must pass with the LED still lit. The check after it allows a whole
        // further period, which leaves room for a late timer.
        QTest::qWait(PortControl::RingLitMs / 2);
        QVERIFY(f.control.leds().ring);
        QTRY_VERIFY_WITH_TIMEOUT(!f.control.leds().ring, PortControl::RingLitMs);

        f.control.ClosePort();
        // Closing resets all LEDs to their defaults, including the input lines that the device
        // still holds on.
        QCOMPARE(f.control.leds(), PortControl::Leds{});
    }

    void activityLedsShowTransmitAndReceive()
    {
        Fixture f;
        QVERIFY(f.control.OpenPort());
        f.device.write("A");
        // The LED is lit by the time write() returns and goes out later by itself, hence the plain
        // check here and the polling one after it.
        QVERIFY(f.control.leds().tx);
        QTRY_VERIFY(!f.control.leds().tx);
        f.device.feed("B");
        QVERIFY(f.control.leds().rx);
        QTRY_VERIFY(!f.control.leds().rx);
    }

    void hangUpClosesTheLineAndKeepsTheCapture()
    {
        Fixture f;
        QVERIFY(f.control.OpenPort());
        f.pipeline.AppendBlock("AB", 'S');
        // These bytes are still waiting for the receive timeout when the line hangs up in the next
        // step.
        f.device.feed("CD");
        f.device.hangUpNow();
        // The status changes within the hang-up itself, while the message follows later from the
        // event loop.
        QCOMPARE(f.control.statusText(), kClosedCom3);
        // Booleans/Open keeps the user's choice: the next start opens the port again.
        QVERIFY(openFlagInFile());
        // The message comes after the device's events have been handled.
        QVERIFY(f.dialogs.asked.isEmpty());
        QTRY_COMPARE(f.dialogs.asked.size(), 1);
        QVERIFY(f.dialogs.asked[0].text.startsWith(QStringLiteral("Port COM3 ")));
        QCOMPARE(f.dialogs.asked[0].kind, MsgKind::Error);
        // The bytes received before the hang-up still become their block.
        QTRY_COMPARE(storedBlocks(f.store), (QList<StoredBlock>{{'S', "AB"}, {'R', "CD"}}));
    }

    // With reconnect on, a port that goes away is awaited without a message and opened again
    // with the same settings once it returns; the capture goes on in the same store.
    void reconnectReopensAPortThatHungUp()
    {
        Fixture f;
        // Installed before the first open, so the count at the end covers the whole course of loss
        // and return.
        LogLines log;
        f.control.setReconnect(true);
        // Both values are the reverse of the defaults, so finding them on the reopened port shows
        // that the user's switches were applied again.
        f.control.setLineSwitches(false, true);
        QVERIFY(f.control.OpenPort());
        f.device.feed("AB");
        // Waits until "AB" is a block of its own; the final comparison expects it apart from the
        // bytes received after the return.
        QTRY_COMPARE(storedBlocks(f.store).size(), 1);
        // Set before the hang-up so that the retries fail. Otherwise the first one could reopen
        // the port before the waiting state is checked.
        f.device.openFailure = QStringLiteral("No such file or directory");
        f.device.hangUpNow();
        QTRY_VERIFY(f.control.awaiting());
        QCOMPARE(f.control.statusText(), kAwaitedCom3);
        QCOMPARE(f.control.connectionCaption(), QStringLiteral("Zavřen"));
        QVERIFY(openFlagInFile());
        // Tried again while away, and quietly.
        QTRY_VERIFY(f.device.openAttempts >= 3);
        QVERIFY(f.dialogs.asked.isEmpty());

        f.device.openFailure.clear();
        QElapsedTimer back;
        back.start();
        QTRY_VERIFY_WITH_TIMEOUT(f.device.isOpen(), 1000);
        // The port came back somewhere between two attempts, so one retry period is the longest
        // wait; the 100 ms allow for timer and polling delays.
        QVERIFY(back.elapsed() <= PortControl::RetryMs + 100);
        QVERIFY(!f.control.awaiting());
        QVERIFY(f.control.statusText().startsWith(QStringLiteral("Port: COM3; ")));
        QCOMPARE(f.device.dtr, true);
        QCOMPARE(f.device.rts, false);
        QVERIFY(openFlagInFile());
        f.device.feed("CD");
        QTRY_COMPARE(storedBlocks(f.store), (QList<StoredBlock>{{'R', "AB"}, {'R', "CD"}}));
        QVERIFY(f.dialogs.asked.isEmpty());
        // One line for the loss, one for the return.
        QCOMPARE(log.lines.size(), 2);
        QCOMPARE(log.lines[0].first, LogKind::Error);
        QVERIFY(log.lines[0].second.contains(QStringLiteral("Port COM3 přestal odpovídat")));
        QCOMPARE(log.lines[1].first, LogKind::Info);
        QCOMPARE(log.lines[1].second,
                 QStringLiteral("Port COM3 je opět k dispozici a byl znovu otevřen."));
    }

    // An open that fails is awaited when waiting can help; a device the user may not use is
    // reported as without reconnect.
    void reconnectAwaitsAPortThatCannotBeOpened_data()
    {
        QTest::addColumn<QString>("reason");
        // The group whose members may use the device; when it is filled in, the failure is one
        // that waiting cannot cure.
        QTest::addColumn<QString>("deniedTo");
        QTest::addColumn<bool>("awaited");
        QTest::newRow("missing") << "No such file or directory"
                                 << "" << true;
        QTest::newRow("busy") << "Resource temporarily unavailable"
                              << "" << true;
        QTest::newRow("network server down") << "Connection refused"
                                             << "" << true;
        QTest::newRow("no permission") << "Permission denied"
                                       << "dialout" << false;
    }
    void reconnectAwaitsAPortThatCannotBeOpened()
    {
        QFETCH(QString, reason);
        QFETCH(QString, deniedTo);
        QFETCH(bool, awaited);
        Fixture f;
        LogLines log;
        // Stored beforehand, so the check below shows that a failed open which is being awaited
        // does not clear the user's choice.
        App::ProgramSettings().writeBool(QStringLiteral("Booleans"), QStringLiteral("Open"), true);
        f.control.setReconnect(true);
        f.device.openFailure = reason;
        f.device.deniedTo = deniedTo;
        QVERIFY(!f.control.OpenPort());
        QCOMPARE(f.control.awaiting(), awaited);
        // An awaited failure goes to the log without a dialog; a refused permission gives one
        // dialog and no waiting.
        QCOMPARE(f.dialogs.asked.size(), awaited ? 0 : 1);
        // What follows concerns the wait, which the permission row does not enter.
        if (!awaited)
            return;
        QCOMPARE(f.control.statusText(), kAwaitedCom3);
        QCOMPARE(log.lines.size(), 1);
        // With no dialog shown, the log entry is where the reason can be found.
        QVERIFY(log.lines[0].second.contains(reason));
        QVERIFY(openFlagInFile());
        f.device.openFailure.clear();
        QTRY_VERIFY_WITH_TIMEOUT(f.device.isOpen(), 1000);
        QVERIFY(f.dialogs.asked.isEmpty());
    }

    // The wait ends by the user's click on the LED or when reconnect is turned off; the port
    // is then closed as the user's choice and tried no more.
    void theWaitEnds_data()
    {
        QTest::addColumn<bool>("byClick");
        QTest::newRow("click on the LED") << true;
        QTest::newRow("reconnect turned off") << false;
    }
    void theWaitEnds()
    {
        QFETCH(bool, byClick);
        Fixture f;
        f.control.setReconnect(true);
        f.device.openFailure = QStringLiteral("No such file or directory");
        // OpenPort reports failure even though the wait has begun, so callers must ask awaiting()
        // to tell the two cases apart.
        QVERIFY(!f.control.OpenPort());
        QVERIFY(f.control.awaiting());
        // While a port is awaited, the click that would otherwise open it cancels the wait
        // instead.
        if (byClick)
            f.control.ComOpenedLedClick();
        else
            f.control.setReconnect(false);
        QVERIFY(!f.control.awaiting());
        QCOMPARE(f.control.statusText(), kClosedCom3);
        // Unlike a hang-up or a failed attempt, ending the wait is the user's decision, so the
        // port is stored as closed.
        QVERIFY(!openFlagInFile());
        const int attempts = f.device.openAttempts;
        // From here an open would succeed, so a retry left running would show both in the count
        // and in the device's state. Three periods give it time to fire.
        f.device.openFailure.clear();
        QTest::qWait(3 * PortControl::RetryMs);
        QCOMPARE(f.device.openAttempts, attempts);
        QVERIFY(!f.device.isOpen());
    }
};

// Runs the tests under a QCoreApplication, which gives timers and queued calls an event loop
// without needing a display.
QTEST_GUILESS_MAIN(TestPortControl)
#include "tst_portcontrol.moc"
