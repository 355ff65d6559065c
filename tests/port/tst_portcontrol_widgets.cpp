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
#include <QPushButton>
#include <QtTest>

namespace {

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
        QCOMPARE(g.Lab_PortStatus->text(), QStringLiteral("Port je zavřen."));
        QCOMPARE(g.LAB_Led_PortConn->text(), QStringLiteral("Zavřen"));
        QCOMPARE(g.ComOpenedLed->toolTip(), QStringLiteral("Otevře port"));
        QCOMPARE(g.LAB_Led_PortConn->toolTip(), QStringLiteral("Otevře port"));

        QTest::mouseClick(g.ComOpenedLed, Qt::LeftButton);
        QVERIFY(f.device.isOpen());
        QVERIFY(g.ComOpenedLed->isLit());
        QCOMPARE(g.LAB_Led_PortConn->text(), QStringLiteral("Otevřen"));
        QCOMPARE(g.ComOpenedLed->toolTip(), QStringLiteral("Zavře port"));
        QCOMPARE(g.LAB_Led_PortConn->toolTip(), QStringLiteral("Zavře port"));
        QCOMPARE(g.Lab_PortStatus->text(), f.control.statusText());
        QVERIFY(g.LED_RTS->isLit());
        QVERIFY(!g.LED_DTR->isLit());

        // The caption is clickable too.
        QTest::mouseClick(g.LAB_Led_PortConn, Qt::LeftButton);
        QVERIFY(!f.device.isOpen());
        QVERIFY(!g.ComOpenedLed->isLit());
        QVERIFY(!g.LED_RTS->isLit());
        QCOMPARE(g.Lab_PortStatus->text(),
                 QStringLiteral("Port COM3 je zavřen.\nOtevřít jej můžete kliknutím na LED s "
                                "nápisem \"Zavřen\"."));
    }

    void lineLedsFollowThePort()
    {
        GroupFixture f;
        f.device.setInputLines({true, false, false, true});
        QVERIFY(f.control.OpenPort());
        QVERIFY(f.group.LED_CTS->isLit());
        QVERIFY(!f.group.LED_DSR->isLit());
        QVERIFY(f.group.LED_DCD->isLit());
        f.device.setInputLines({false, true, true, true});
        QVERIFY(!f.group.LED_CTS->isLit());
        QVERIFY(f.group.LED_DSR->isLit());
        QVERIFY(f.group.LED_Ring->isLit());
        f.device.write("x");
        QVERIFY(f.group.LED_Tx->isLit());
        f.device.feed("y");
        QVERIFY(f.group.LED_Rx->isLit());
        QTRY_VERIFY(!f.group.LED_Rx->isLit());
    }

    void longPortNameLeavesTheStatusWhole_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("open");
        const QString stable =
            QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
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
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        LineSettings line;
        line.port = port;
        device.setLineSettings(line);
        auto* control = window.findChild<PortControl*>(QStringLiteral("PortControl"));
        QVERIFY(open ? control->OpenPort() : (control->PortIsClosed(), true));
        const QLabel* label = window.findChild<PortGroup*>()->Lab_PortStatus;
        const QString status = MessageText(control->statusText());
        const bool fitsWhole = port.size() < 20;

        const QRect box = label->contentsRect();
        const QRect used = label->fontMetrics().boundingRect(
            box, int(label->alignment()) | Qt::TextWordWrap, label->text());
        QVERIFY2(used.height() <= box.height(), qPrintable(label->text()));
        QCOMPARE(label->text() == status, fitsWhole);
        QCOMPARE(label->toolTip(), fitsWhole ? QString() : status);
        // Only the port name is shortened: the rest of the status stays.
        const QString tail = status.mid(status.indexOf(port) + port.size());
        QVERIFY(label->text().endsWith(tail));
        QVERIFY(label->text().startsWith(status.left(status.indexOf(port)) + port.left(5)));
    }

    void settingsButtonRunsTheSettingsAction()
    {
        GroupFixture f;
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
        QVERIFY(window.close());
        QVERIFY(!device.isOpen());
        QVERIFY(openFlagInFile());
    }

    void theWindowClosesWhileASendWaits()
    {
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
        pty.fillTowardsMaster();
        composer->setTextHex(QStringLiteral("4142"));
        composer->OdesliExecute();
        QVERIFY(composer->writing());

        QVERIFY(window.close());
        QVERIFY(!device.isOpen());
        QVERIFY(!composer->writing());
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
        App::ProgramSettings().writeBool(QStringLiteral("Booleans"), QStringLiteral("Open"), true);
        THlavni window(&device);
        QCOMPARE(device.isOpen(), opens);
        QCOMPARE(dialogs.asked.size(), opens ? 0 : 1);
        // A failed reopen is not tried again at the next start.
        QCOMPARE(openFlagInFile(), opens);
    }
};

QTEST_MAIN(TestPortControlWidgets)
#include "tst_portcontrol_widgets.moc"
