/*
 * Checks how the port's state reaches the widgets and how clicks travel back to the device. Small
 * cases put a port group on a control with a fake device, whose lines and data the test sets by
 * hand. Cases about layout, menus, start-up or closing build the whole main window and find its
 * parts by type or object name. There the temporary directory, the scripted dialogs and the device
 * are created before the window, so they are in place while it starts and outlive it. One case
 * uses a pseudo-terminal, because it needs a write that stays pending.
 */
#include "app/THlavni.h"
#include "base/core/Dialogs.h"
#include "port/PortFixture.h"
#include "port/core/SendComposer.h"
#include "port/device/QtSerialDevice.h"
#include "port/widgets/Led.h"
#include "port/widgets/PortGroup.h"

#include "support/PtyPair.h"

// Qt
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

namespace {

// The base is constructed before the members, and the action before the group, so the control and
// the action both exist when the group receives them. The group is destroyed first.
struct GroupFixture : PortFixture<FakeSerialDevice>
{
    QAction settings;
    PortGroup group{control, &settings};
};

} // namespace

class TestPortControlWidgets : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void groupShowsThePortState()
    {
        GroupFixture f;
        PortGroup& g = f.group;
        QCOMPARE(g.objectName(), QStringLiteral("GroupBox2"));
        QCOMPARE(g.title(), QStringLiteral("Komunikace přes RS232"));
        // Before the first open the text names no port; after a close, further down, it names the
        // port and tells how to open it again.
        QCOMPARE(g.Lab_PortStatus->text(), QStringLiteral("Port je zavřen."));
        QCOMPARE(g.LAB_Led_PortConn->text(), QStringLiteral("Zavřen"));
        QCOMPARE(g.ComOpenedLed->toolTip(), QStringLiteral("Otevře port"));
        QCOMPARE(g.LAB_Led_PortConn->toolTip(), QStringLiteral("Otevře port"));

        // Goes the whole way round: the click reaches the control, which opens the device, and the
        // new state comes back to the LEDs, the caption and the tooltips.
        QTest::mouseClick(g.ComOpenedLed, Qt::LeftButton);
        QVERIFY(f.device.isOpen());
        QVERIFY(g.ComOpenedLed->isLit());
        QCOMPARE(g.LAB_Led_PortConn->text(), QStringLiteral("Otevřen"));
        QCOMPARE(g.ComOpenedLed->toolTip(), QStringLiteral("Zavře port"));
        QCOMPARE(g.LAB_Led_PortConn->toolTip(), QStringLiteral("Zavře port"));
        QCOMPARE(g.Lab_PortStatus->text(), f.control.statusText());
        // A freshly opened port has RTS on and DTR off with the fixture's settings.
        QVERIFY(g.LED_RTS->isLit());
        QVERIFY(!g.LED_DTR->isLit());

        // The caption is clickable too.
        QTest::mouseClick(g.LAB_Led_PortConn, Qt::LeftButton);
        QVERIFY(!f.device.isOpen());
        QVERIFY(!g.ComOpenedLed->isLit());
        QVERIFY(!g.LED_RTS->isLit());
        // The label breaks its lines with a plain \n where the control's own status text has \r\n.
        QCOMPARE(g.Lab_PortStatus->text(),
                 QStringLiteral("Port COM3 je zavřen.\nOtevřít jej můžete kliknutím na LED s "
                                "nápisem \"Zavřen\"."));
    }

    void lineLedsFollowThePort()
    {
        GroupFixture f;
        // The values stand for CTS, DSR, Ring and DCD, as the checks show. They are set while the
        // port is closed, so opening it has to pick up the present state and not wait for a
        // change.
        f.device.setInputLines({true, false, false, true});
        QVERIFY(f.control.OpenPort());
        QVERIFY(f.group.LED_CTS->isLit());
        QVERIFY(!f.group.LED_DSR->isLit());
        QVERIFY(f.group.LED_DCD->isLit());
        // With the port open a change must show at once: the checks follow without a turn of the
        // event loop.
        f.device.setInputLines({false, true, true, true});
        QVERIFY(!f.group.LED_CTS->isLit());
        QVERIFY(f.group.LED_DSR->isLit());
        QVERIFY(f.group.LED_Ring->isLit());
        f.device.write("x");
        QVERIFY(f.group.LED_Tx->isLit());
        f.device.feed("y");
        QVERIFY(f.group.LED_Rx->isLit());
        // The receive LED goes out by itself some time after the data, so this is polled.
        QTRY_VERIFY(!f.group.LED_Rx->isLit());
    }

    void longPortNameLeavesTheStatusWhole_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("open");
        // Longer than the status label holds on all its lines.
        const QString stable =
            QStringLiteral("/dev/serial/by-id/usb-Silicon_Labs_CP2102N_USB_to_UART_Bridge_") +
            QStringLiteral("Controller_0001a2b3c4d5e6f7a8b9").repeated(20) +
            QStringLiteral("-if00-port0");
        // Twelve characters, which fit. The long name repeats a 31-character part twenty times and
        // so passes 600 characters.
        QTest::newRow("short, open") << "/dev/ttyUSB0" << true;
        QTest::newRow("short, closed") << "/dev/ttyUSB0" << false;
        QTest::newRow("long, open") << stable << true;
        QTest::newRow("long, closed") << stable << false;
    }
    void longPortNameLeavesTheStatusWhole()
    {
        QFETCH(QString, port);
        QFETCH(bool, open);
        TempAppDir dir;
        ScriptedDialogs dialogs;
        FakeSerialDevice device;
        THlavni window(&device);
        window.resize(1000, 700);
        window.show();
        // The label has its real size once the window is laid out and shown; measuring it earlier
        // would compare the text with the wrong box.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        LineSettings line;
        line.port = port;
        device.setLineSettings(line);
        auto* control = window.findChild<PortControl*>(QStringLiteral("PortControl"));
        // Nothing was opened in the closed rows, so the control is told of the close by hand to
        // make it publish that status. The comma operator then yields true for QVERIFY.
        QVERIFY(open ? control->OpenPort() : (control->PortIsClosed(), true));
        const QLabel* label = window.findChild<PortGroup*>()->Lab_PortStatus;
        const QString status = MessageText(control->statusText());
        // The limit merely tells the rows apart: 12 characters against more than 600. It is not
        // the length at which the label starts to shorten.
        const bool fitsWhole = port.size() < 20;

        const QRect box = label->contentsRect();
        // Lays the text out as the label does, with its alignment and word wrap. The result may
        // grow beyond the given box when the text does not fit, and that is what the next check
        // looks for.
        const QRect used = label->fontMetrics().boundingRect(
            box, int(label->alignment()) | Qt::TextWordWrap, label->text());
        QVERIFY2(used.height() <= box.height() && used.width() <= box.width(),
                 qPrintable(label->text()));
        QCOMPARE(label->text() == status, fitsWhole);
        // The tooltip carries the full status just when the label had to shorten it, and is empty
        // otherwise.
        QCOMPARE(label->toolTip(), fitsWhole ? QString() : status);
        // Only the port name is shortened: the rest of the status stays, and the name keeps the
        // start of its file name.
        const QString tail = status.mid(status.indexOf(port) + port.size());
        // For an open port the tail starts at "; Rychlost", so all the line settings must survive
        // the shortening.
        QVERIFY(label->text().endsWith(tail));
        const QString fileName = port.mid(port.lastIndexOf(u'/') + 1);
        QVERIFY(label->text().startsWith(status.left(status.indexOf(port))));
        // Eight characters cover the whole of "ttyUSB0"; of the long name they are "usb-Sili".
        QVERIFY(label->text().contains(fileName.left(8)));
    }

    void statusShowsEveryPortNameInPart_data()
    {
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("shortened");
        QTest::addColumn<QStringList>("shown"); // parts of the names that stay in view
        const QString a = QStringLiteral("/tmp/serscope/ptyA01");
        const QString b = QStringLiteral("/tmp/serscope/ptyB01");
        // The names differ in one letter near the end, so cutting either of them could make the
        // two look alike. At this length both must fit unshortened.
        QTest::newRow("two 20-character names, open")
            << QStringList{a, b} << true << false << QStringList{a + " + " + b};
        QTest::newRow("two 20-character names, closed")
            << QStringList{a, b} << false << false << QStringList{a + " + " + b};
        const QString stable = QStringLiteral(
            "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI_9F3C2D1E-if00-port0");
        // "port0 + usb" spans the joint: the end of the first name and the start of the second
        // stay visible, so the cut falls inside each name and not at its ends.
        QTest::newRow("two stable names, open")
            << QStringList{stable,
                           "/dev/serial/by-id/usb-Prolific_Technology_PL2303_0042-if00-port0"}
            << true << true << QStringList{"usb-F", "usb-P", "port0 + usb"};
        // What identifies a network port sits at both ends, the start of the host and the port
        // number, so these must outlast the middle of the host name.
        QTest::newRow("network port: host and port")
            << QStringList{"rfc2217://"
                           "plc-gateway-hall-b.production.factory-network.example.com:3001",
                           "rfc2217://"
                           "meter-gateway-hall-c.production.factory-network.example.com:3002"}
            << true << true << QStringList{"plc-", ":3001", "meter-", ":3002"};
        // The address has colons of its own, so the port number is what follows the closing
        // bracket. The two addresses differ in their last digits, 20 and 21, which have to stay.
        QTest::newRow("network port by IPv6")
            << QStringList{"tcp://[fd00:1234:5678:9abc:def0:1234:5678:20]:3002",
                           "tcp://[fd00:1234:5678:9abc:def0:1234:5678:21]:3003"}
            << true << true << QStringList{"[fd00", "20]:3002", "21]:3003"};
    }
    void statusShowsEveryPortNameInPart()
    {
        QFETCH(QStringList, ports);
        QFETCH(bool, open);
        QFETCH(bool, shortened);
        QFETCH(QStringList, shown);
        TempAppDir dir;
        ScriptedDialogs dialogs;
        FakeSerialDevice device;
        FakeSerialDevice second;
        // Takes a pointer to a device declared above it, and being the last of these locals it is
        // destroyed before both devices.
        THlavni window(&device);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* control = window.findChild<PortControl*>(QStringLiteral("PortControl"));
        LineSettings line;
        line.port = ports.first();
        device.setLineSettings(line);
        if (ports.size() > 1) {
            control->setSecondDevice(&second);
            control->setSecondPort(ports.last(), false);
        }
        QVERIFY(open ? control->OpenPort() : (control->PortIsClosed(), true));
        // Confirms that both names reached the status, in the order first device, second device,
        // before judging how they are drawn.
        QCOMPARE(control->statusPorts(), ports);
        const QLabel* label = window.findChild<PortGroup*>()->Lab_PortStatus;
        const QString text = label->text();
        // Compares with the full text, so a row also fails when a status that would fit is
        // shortened needlessly.
        QCOMPARE(text != MessageText(control->statusText()), shortened);
        const QRect box = label->contentsRect();
        const QRect used = label->fontMetrics().boundingRect(
            box, int(label->alignment()) | Qt::TextWordWrap, text);
        QVERIFY2(used.height() <= box.height() && used.width() <= box.width(), qPrintable(text));
        for (const QString& part : shown)
            QVERIFY2(text.contains(part), qPrintable(part + " in " + text));
        QCOMPARE(label->toolTip(), shortened ? MessageText(control->statusText()) : QString());
        control->ClosePort();
        control->setSecondDevice(nullptr);
    }

    void shortPortNamesKeepWhatTellsThemApart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("characters");
        QTest::addColumn<QString>("shortName");
        QTest::newRow("fits") << "/dev/ttyS0" << 20 << "/dev/ttyS0";
        // The address needs 13 characters and fits into 16, but with its scheme it would take 23.
        // Dropping the scheme is enough, so nothing is elided.
        QTest::newRow("network without its scheme")
            << "rfc2217://10.0.0.7:3001" << 16 << "10.0.0.7:3001";
        QTest::newRow("raw network without its scheme") << "tcp://srv:4001" << 9 << "srv:4001";
        // Eleven characters do not fit into six, so the folders go and the file name stays.
        QTest::newRow("device without its folders") << "/dev/pts/12" << 6 << "12";
        // Even without its folders the name has 23 characters. Five from each end and the ellipsis
        // make 11, within the 12 allowed.
        QTest::newRow("device file name in its middle")
            << "/dev/serial/by-id/usb-FTDI_A50285BI-port0" << 12 << "usb-F…port0";
    }
    void shortPortNamesKeepWhatTellsThemApart()
    {
        QFETCH(QString, name);
        QFETCH(int, characters);
        QFETCH(QString, shortName);
        // A fixed-pitch font: each character is as wide as the next.
        const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans Mono"), 9));
        // The limit is a width in pixels. With equal character widths it can be given as a count:
        // 12 places are 12 times the advance of one letter.
        const int width = characters * metrics.horizontalAdvance(u'x');
        QCOMPARE(ShortPortName(name, metrics, width), shortName);
        // A second, very narrow limit: room for a port number such as ":3001" and one character
        // more. Names with a scheme must still keep within it, while the check lets device names
        // exceed it.
        const QString hostElided =
            ShortPortName(name, metrics, metrics.horizontalAdvance("x:3001"));
        QVERIFY(metrics.horizontalAdvance(hostElided) <= metrics.horizontalAdvance("x:3001") ||
                !name.contains("://"));
    }

    void rtsAndDtrLedsAreClickable()
    {
        GroupFixture f;
        QVERIFY(f.control.OpenPort());
        QVERIFY(f.group.LED_RTS->isLit());
        QCOMPARE(f.group.LED_RTS->toolTip(), f.control.rtsHint());
        QTest::mouseClick(f.group.LED_RTS, Qt::LeftButton);
        // The click has to switch the line on the device itself, not just the look of the LED.
        QVERIFY(!f.device.rts);
        QVERIFY(!f.group.LED_RTS->isLit());
        QTest::mouseClick(f.group.LED_DTR, Qt::LeftButton);
        QVERIFY(f.device.dtr);
        QVERIFY(f.group.LED_DTR->isLit());
        f.control.ClosePort();
        // Closing the port changes what a click on this LED means, so its hint must be refreshed
        // as well.
        QCOMPARE(f.group.LED_DTR->toolTip(), f.control.dtrHint());
        QVERIFY(f.group.LED_DTR->toolTip().contains("předvolba"));
    }

    void breakActionFollowsThePort()
    {
        TempAppDir dir;
        ScriptedDialogs dialogs;
        FakeSerialDevice device;
        THlavni window(&device);
        QAction* sendBreak = window.Menu_Komunikace_Break;
        QCOMPARE(sendBreak->text(), QStringLiteral("Odeslat BREAK"));
        QVERIFY(!sendBreak->isEnabled());
        auto* control = window.findChild<PortControl*>(QStringLiteral("PortControl"));
        QVERIFY(control->OpenPort());
        QVERIFY(sendBreak->isEnabled());
        sendBreak->trigger();
        // Comparing the whole list also proves that one trigger sends a single BREAK.
        QCOMPARE(device.breaks, QList<int>{PortControl::BreakMs});
        // The pause action works as a toggle. While paused, BREAK is disabled although the port is
        // still open; the second trigger enables it again.
        window.Menu_Komunikace_Pause->trigger();
        QVERIFY(!sendBreak->isEnabled());
        window.Menu_Komunikace_Pause->trigger();
        QVERIFY(sendBreak->isEnabled());
        control->ClosePort();
        QVERIFY(!sendBreak->isEnabled());
        // In the menu "Komunikace".
        bool listed = false;
        // The menu is found by its caption, so the check fails if the menu is missing as well as
        // if the action is not in it.
        for (QAction* menu : window.menuBar()->actions())
            if (menu->text() == QLatin1String("Komunikace"))
                listed = menu->menu()->actions().contains(sendBreak);
        QVERIFY(listed);
    }

    void settingsButtonRunsTheSettingsAction()
    {
        GroupFixture f;
        // The button has no effect of its own to look at; the spy shows that a click is passed on
        // to the action the group was given.
        QSignalSpy triggered(&f.settings, &QAction::triggered);
        QCOMPARE(f.group.Butt_Nastaveni->text(), QStringLiteral("Nastavení"));
        QCOMPARE(f.group.Butt_Nastaveni->toolTip(), QStringLiteral("Možnosti nastavení portu"));
        QTest::mouseClick(f.group.Butt_Nastaveni, Qt::LeftButton);
        QCOMPARE(triggered.count(), 1);
    }

    void closingTheProgramKeepsTheOpenFlag()
    {
        TempAppDir dir;
        ScriptedDialogs dialogs;
        FakeSerialDevice device;
        THlavni window(&device);
        auto* group = window.findChild<PortGroup*>(QStringLiteral("GroupBox2"));
        QVERIFY(group);
        QCOMPARE(group->parentWidget(), window.Panel_Top);
        auto* control = window.findChild<PortControl*>(QStringLiteral("PortControl"));
        QVERIFY(control);
        QVERIFY(control->OpenPort());
        QVERIFY(openFlagInFile());
        // Closing the window closes the device too, but unlike a click on the LED it must leave
        // the stored flag set, since the next start reads it to reopen the port.
        QVERIFY(window.close());
        QVERIFY(!device.isOpen());
        QVERIFY(openFlagInFile());
    }

    void theWindowClosesWhileASendWaits()
    {
        // Declared first and so destroyed last, after the window and the device that uses its
        // slave side.
        PtyPair pty;
        TempAppDir dir;
        ScriptedDialogs dialogs;
        QtSerialDevice device;
        THlavni window(&device);
        window.show();
        LineSettings line;
        line.port = pty.path();
        device.setLineSettings(line);
        auto* control = window.findChild<PortControl*>(QStringLiteral("PortControl"));
        auto* composer = window.findChild<SendComposer*>(QStringLiteral("SendComposer"));
        QVERIFY(control && composer);
        QVERIFY(control->OpenPort());
        // Fills the way to the far side so that the two bytes below cannot leave and the send is
        // still pending when the window closes.
        pty.fillTowardsMaster();
        composer->setTextHex(QStringLiteral("4142"));
        composer->OdesliExecute();
        QVERIFY(composer->writing());

        QVERIFY(window.close());
        QVERIFY(!device.isOpen());
        // The pending send is dropped together with the port instead of holding the window until
        // its time runs out.
        QVERIFY(!composer->writing());
        // Outside of closing, a send that fails like this ends with an error message; here it must
        // not hold up the exit.
        QVERIFY(dialogs.asked.isEmpty());
        QVERIFY(openFlagInFile()); // closing the program keeps the port's open state
    }

    void startUpReopensThePortThatWasOpen_data()
    {
        QTest::addColumn<bool>("opens");
        QTest::newRow("port present") << true;
        QTest::newRow("port fails") << false;
    }
    void startUpReopensThePortThatWasOpen()
    {
        QFETCH(bool, opens);
        TempAppDir dir;
        ScriptedDialogs dialogs;
        FakeSerialDevice device;
        if (!opens)
            device.openFailure = QStringLiteral("Device or resource busy");
        // Has to be stored before the window is built: the reopening happens in its constructor,
        // and the device is checked right after it.
        App::ProgramSettings().writeBool(QStringLiteral("Booleans"), QStringLiteral("Open"), true);
        THlavni window(&device);
        QCOMPARE(device.isOpen(), opens);
        // A successful reopen is silent, a failed one gives a single message.
        QCOMPARE(dialogs.asked.size(), opens ? 0 : 1);
        // A failed reopen is not tried again at the next start.
        QCOMPARE(openFlagInFile(), opens);
    }
};

// Real widgets need a full QApplication, so unlike a test without a user interface this one needs
// a display platform.
QTEST_MAIN(TestPortControlWidgets)
#include "tst_portcontrol_widgets.moc"
