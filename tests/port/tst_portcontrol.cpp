#include "port/PortFixture.h"

// Qt
#include <QtTest>

namespace {

using Fixture = PortFixture<FakeSerialDevice>;

const QString kClosedCom3 = QStringLiteral(
    "Port COM3 je zavřen.\r\nOtevřít jej můžete kliknutím na LED s nápisem \"Zavřen\".");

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
        QSignalSpy status(&f.control, &PortControl::statusChanged);

        QVERIFY(f.control.OpenPort());
        QCOMPARE(f.control.statusText(),
                 QStringLiteral("Port: COM3; Rychlost: 9600; DataBitů: 8; StopBitů: 1; Parita: "
                                "None; Flow: None; Timeout: 20"));
        QCOMPARE(f.control.connectionCaption(), QStringLiteral("Otevřen"));
        QCOMPARE(f.control.connectionHint(), QStringLiteral("Zavře port"));
        QVERIFY(f.control.leds().open);
        QVERIFY(openFlagInFile());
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
        f.device.setLineSettings({QStringLiteral("ttyUSB0"), QStringLiteral("115200"),
                                  QStringLiteral("7"), QStringLiteral("2"), QStringLiteral("Even"),
                                  QStringLiteral("Hardware")});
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
        QVERIFY(f.control.statusText().startsWith("Port " + port + " je zavřen."));
        QVERIFY(!f.control.leds().open);
    }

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
        f.device.rts = !rts;
        f.device.dtr = !dtr;
        f.control.setLineSwitches(rts, dtr);
        QVERIFY(f.control.OpenPort());
        QCOMPARE(f.device.rts, rts);
        QCOMPARE(f.device.dtr, dtr);
        QCOMPARE(f.control.leds().rts, rts);
        QCOMPARE(f.control.leds().dtr, dtr);
        f.control.ClosePort();
        QVERIFY(!f.control.leds().rts);
        QVERIFY(!f.control.leds().dtr);
    }

    void defaultSwitchesAreRtsOnDtrOff()
    {
        Fixture f;
        QVERIFY(f.control.OpenPort());
        QVERIFY(f.device.rts);
        QVERIFY(!f.device.dtr);
    }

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
        App::ProgramSettings().writeBool(QStringLiteral("Booleans"), QStringLiteral("Open"), true);
        f.control.setKeepOpenFlag(true);
        f.control.PortIsClosed();
        QVERIFY(f.control.OpenPort());
        f.control.ClosePort();
        QVERIFY(openFlagInFile());
        f.control.setKeepOpenFlag(false);
        f.control.PortIsClosed();
        QVERIFY(!openFlagInFile());
    }

    void inputLinesDriveTheLedsAndWakeAHeldSend()
    {
        Fixture f;
        f.device.setInputLines({true, false, false, false});
        QSignalSpy changed(&f.control, &PortControl::inputLineChanged);
        QVERIFY(f.control.OpenPort());
        // The levels reported on opening are changes too.
        QCOMPARE(changed.count(), 3);
        QVERIFY(f.control.leds().cts);

        f.device.setInputLines({true, true, false, false});
        f.device.setInputLines({true, true, false, true});
        QCOMPARE(changed.count(), 5);
        QVERIFY(f.control.leds().dsr);
        QVERIFY(f.control.leds().dcd);

        // A ring lights its LED for a second and wakes nothing.
        f.device.setInputLines({true, true, true, true});
        QCOMPARE(changed.count(), 5);
        QVERIFY(f.control.leds().ring);
        QTest::qWait(PortControl::RingLitMs / 2);
        QVERIFY(f.control.leds().ring);
        QTRY_VERIFY_WITH_TIMEOUT(!f.control.leds().ring, PortControl::RingLitMs);

        f.control.ClosePort();
        QCOMPARE(f.control.leds(), PortControl::Leds{});
    }

    void activityLedsShowTransmitAndReceive()
    {
        Fixture f;
        QVERIFY(f.control.OpenPort());
        f.device.write("A");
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
        f.device.feed("CD");
        f.device.hangUpNow();
        QCOMPARE(f.control.statusText(), kClosedCom3);
        QVERIFY(!openFlagInFile());
        // The message comes after the device's events have been handled.
        QVERIFY(f.dialogs.asked.isEmpty());
        QTRY_COMPARE(f.dialogs.asked.size(), 1);
        QVERIFY(f.dialogs.asked[0].text.startsWith(QStringLiteral("Port COM3 ")));
        QCOMPARE(f.dialogs.asked[0].kind, MsgKind::Error);
        // The bytes received before the hang-up still become their block.
        QTRY_COMPARE(storedBlocks(f.store), (QList<StoredBlock>{{'S', "AB"}, {'R', "CD"}}));
    }
};

QTEST_GUILESS_MAIN(TestPortControl)
#include "tst_portcontrol.moc"
