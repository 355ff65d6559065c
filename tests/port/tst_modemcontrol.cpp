/*
 * Drives clicks on the line LEDs and break requests through PortControl and checks what reaches
 * the device, the LEDs, the hints and the message dialogs. Three tests use a fake device whose
 * fields set up failures and expose the resulting levels; the others use the loop port and a
 * pseudo-terminal. Line switches and flow control are set before the port opens, because opening
 * applies them. Messages add up in one list per fixture, so later counts include the earlier
 * messages.
 */
#include "port/PortFixture.h"
#include "port/device/LoopbackDevice.h"
#include "port/device/QtSerialDevice.h"

#include "support/PtyPair.h"

// Qt
#include <QtTest>

namespace {

using Fixture = PortFixture<FakeSerialDevice>;

// A click on the RTS or the DTR LED.
void clickLine(PortControl& control, const QString& line)
{
    // Any text other than RTS clicks DTR, so the rows must spell the line exactly.
    line == QLatin1String("RTS") ? control.LED_RTSClick() : control.LED_DTRClick();
}

} // namespace

// RTS and DTR changed while the port is open, and the break.
class TestModemControl : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aLedClickChangesTheLineOfTheOpenPort_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("flow");
        QTest::addColumn<bool>("changes");
        QTest::newRow("RTS") << "RTS"
                             << "None" << true;
        QTest::newRow("DTR") << "DTR"
                             << "None" << true;
        // Under hardware flow control a click leaves RTS as it is, while DTR stays under manual
        // control.
        QTest::newRow("RTS under hardware flow") << "RTS"
                                                 << "Hardware" << false;
        QTest::newRow("DTR under hardware flow") << "DTR"
                                                 << "Hardware" << true;
    }
    void aLedClickChangesTheLineOfTheOpenPort()
    {
        QFETCH(QString, line);
        QFETCH(QString, flow);
        QFETCH(bool, changes);
        Fixture f;
        LineSettings settings = f.device.lineSettings();
        settings.flowControl = flow;
        f.device.setLineSettings(settings);
        // The first switch is RTS, the second DTR: the plain rows ask for opposite levels, so a
        // click is tried both on a raised line and on a lowered one.
        f.control.setLineSwitches(true, false);
        const bool isRts = line == QLatin1String("RTS");
        // The reference and the member pointer select the same line on the device and among the
        // LEDs, so one body serves every row. As a reference, level shows each later change
        // without being fetched again.
        bool& level = isRts ? f.device.rts : f.device.dtr;
        bool PortControl::Leds::*led = isRts ? &PortControl::Leds::rts : &PortControl::Leds::dtr;

        // A closed port has no line to change.
        clickLine(f.control, line);
        QVERIFY(!level);
        QVERIFY(f.control.OpenPort());
        // A copy, unlike level: it keeps the level set by the opening for the comparisons after
        // each click.
        const bool opened = level;
        QCOMPARE(f.control.leds().*led, opened);
        clickLine(f.control, line);
        // For DTR opened low, the first click gives high and the second low again. Where changes
        // is false, both clicks leave the opening level.
        QCOMPARE(level, changes ? !opened : opened);
        QCOMPARE(f.control.leds().*led, level);
        // The RTS hint depends on the flow control alone, not on the clicked line, so the DTR row
        // under hardware flow expects the driver wording too.
        QVERIFY(f.control.rtsHint().contains(flow == QLatin1String("Hardware") ? "ovladač"
                                                                               : "Kliknutím"));
        clickLine(f.control, line);
        QCOMPARE(level, opened);
        QVERIFY(f.dialogs.asked.isEmpty());

        // The profile's switches still say what the next opening sets.
        clickLine(f.control, line);
        // The third click has left a changeable line opposite to its opening level. Only then does
        // reopening tell the stored switches from the last clicked level.
        f.control.ClosePort();
        QVERIFY(f.control.OpenPort());
        QCOMPARE(level, opened);
        QCOMPARE(f.control.leds().*led, opened);
    }

    void aPortWithoutModemLinesSaysSoOncePerOpening_data()
    {
        QTest::addColumn<bool>("modemLines");
        QTest::addColumn<QString>("message");
        QTest::newRow("no modem lines")
            << false
            << "Port COM3 nemá modemové linky (pseudoterminál, síťový port tcp://), "
               "úroveň RTS ani DTR nelze změnit.";
        QTest::newRow("a line that cannot be set")
            << true << "Linku DTR portu COM3 nelze nastavit.";
    }
    void aPortWithoutModemLinesSaysSoOncePerOpening()
    {
        QFETCH(bool, modemLines);
        QFETCH(QString, message);
        Fixture f;
        f.device.modemLines = modemLines;
        QVERIFY(f.control.OpenPort());
        // Set after the opening, so that only the clicks meet the failure and the message count
        // starts from zero.
        f.device.lineSetFails = true;
        for (int click = 0; click < 3; ++click) {
            f.control.LED_DTRClick();
            f.control.LED_RTSClick();
        }
        // Six clicks on two lines give one message: the limit is per opening, not per line or
        // click.
        QCOMPARE(f.dialogs.asked.size(), 1);
        // The DTR click comes first in the loop, which is why the second row's message names DTR.
        // Swapping the clicks would change the expected text.
        QCOMPARE(f.dialogs.asked[0].text, message);
        QCOMPARE(f.dialogs.asked[0].kind, MsgKind::Error);
        // The LED shows the level the device has, not the one that was asked for.
        QVERIFY(!f.control.leds().dtr);
        if (!modemLines)
            QVERIFY(f.control.dtrHint().contains("nemá modemové linky"));

        // A new opening allows one more message. The failure is lifted while the port opens and
        // restored for the click; the count of 2 includes the message from the first opening.
        f.control.ClosePort();
        f.device.lineSetFails = false;
        QVERIFY(f.control.OpenPort());
        f.device.lineSetFails = true;
        f.control.LED_DTRClick();
        QCOMPARE(f.dialogs.asked.size(), 2);
    }

    void anRtsClickOnTheLoopPortFlipsCts()
    {
        PortFixture<LoopbackDevice> f(LoopbackDevice::portName());
        f.control.setLineSwitches(true, false);
        QVERIFY(f.control.OpenPort());
        // The loop feeds RTS back to CTS, and DTR to DSR and DCD. The input LEDs are awaited
        // because they follow through the event loop, while the output LEDs are checked right
        // after the click.
        QTRY_VERIFY(f.control.leds().cts);
        QVERIFY(!f.control.leds().dsr);
        f.control.LED_RTSClick();
        QVERIFY(!f.control.leds().rts);
        QTRY_VERIFY(!f.control.leds().cts);
        f.control.LED_DTRClick();
        QTRY_VERIFY(f.control.leds().dsr);
        QVERIFY(f.control.leds().dcd);
        f.control.LED_RTSClick();
        QTRY_VERIFY(f.control.leds().cts);
        QVERIFY(f.dialogs.asked.isEmpty());
    }

    void aBreakOnTheLoopPortComesBackAsAZeroByte()
    {
        PortFixture<LoopbackDevice> f(LoopbackDevice::portName());
        // A received block is complete once the line has been quiet for the receive timeout; 5 ms
        // keeps that wait small beside the break itself.
        f.pipeline.setReceiveTimeout(5);
        QVERIFY(f.control.OpenPort());
        QElapsedTimer held;
        // Started before the break is requested, so the measured time covers the whole hold and
        // cannot come out short.
        held.start();
        f.control.SendBreak();
        QTRY_COMPARE(storedBlocks(f.store), (QList<StoredBlock>{{'R', QByteArray(1, '\0')}}));
        QVERIFY(held.elapsed() >= PortControl::BreakMs);
        QVERIFY(f.dialogs.asked.isEmpty());
    }

    void aBreakIsSentOrRefusedWithItsReason_data()
    {
        QTest::addColumn<QString>("refusal");
        QTest::newRow("sent") << QString();
        QTest::newRow("refused") << "Zařízení BREAK nepřenese.";
    }
    void aBreakIsSentOrRefusedWithItsReason()
    {
        QFETCH(QString, refusal);
        Fixture f;
        // An empty refusal lets the fake take the break; any other text is the reason it gives for
        // refusing.
        f.device.breakRefusal = refusal;
        f.control.SendBreak(); // closed: nothing
        QVERIFY(f.device.breaks.isEmpty());
        QVERIFY(f.dialogs.asked.isEmpty());
        QVERIFY(!f.control.breakAllowed());
        QVERIFY(f.control.OpenPort());
        QVERIFY(f.control.breakAllowed());
        f.control.SendBreak();
        // A refused break must not reach the device at all, so the list of breaks stays empty.
        QCOMPARE(f.device.breaks,
                 refusal.isEmpty() ? QList<int>{PortControl::BreakMs} : QList<int>{});
        QCOMPARE(f.dialogs.asked.size(), refusal.isEmpty() ? 0 : 1);
        if (!refusal.isEmpty())
            QCOMPARE(f.dialogs.asked[0].text, "Port COM3 nemůže odeslat BREAK.\r\n" + refusal);
    }

    // A pseudo-terminal takes a break without an error and drops it: the far end never hears
    // of it, so the program refuses it instead of losing it silently.
    void aBreakOnAPtyIsRefusedNotDropped()
    {
        PtyPair pty;
        if (!pty.isValid())
            QSKIP("No pseudo-terminals on this system");
        PortFixture<QtSerialDevice> f(pty.path());
        QVERIFY(f.control.OpenPort());
        f.control.SendBreak();
        QCOMPARE(f.dialogs.asked.size(), 1);
        QCOMPARE(f.dialogs.asked[0].text, "Port " + pty.path() +
                                              " nemůže odeslat BREAK.\r\nPseudoterminál BREAK "
                                              "nepřenese, zahodí jej.");
        // The far end listens for 300 ms and must get nothing, not even a zero byte in place of
        // the break.
        QVERIFY(pty.read(1, 300).isEmpty());
        // RTS and DTR: one message for the opening however often they are clicked.
        f.control.LED_RTSClick();
        f.control.LED_DTRClick();
        f.control.LED_RTSClick();
        // One message for the break and one for the three line clicks: the two limits do not share
        // a count.
        QCOMPARE(f.dialogs.asked.size(), 2);
        QVERIFY(f.dialogs.asked[1].text.contains("nemá modemové linky"));
        QVERIFY(f.control.leds().rts);
    }
};

QTEST_GUILESS_MAIN(TestModemControl)
#include "tst_modemcontrol.moc"
