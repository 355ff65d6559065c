/*
 * Runs network ports end to end, from the URL typed into the settings to the captured blocks and
 * the messages shown. Received bytes go from the master of a pseudo-terminal through ser2net and a
 * TCP connection into the device, then through the pipeline; sent bytes take the way back. Modem
 * lines and breaks are checked against a scripted server that reports what it was told, and the
 * connection timeout against one that gives no RFC 2217 answer. The port name must be applied
 * before the port is opened, and results that cross the network are awaited with the event loop
 * running.
 */
#include "port/SendingFixture.h"
#include "port/device/GensioEvents.h"
#include "port/device/NetLookup.h"
#include "port/device/NetPortName.h"
#include "port/device/NetSerialDevice.h"
#include "port/device/PortDevice.h"

#include "support/ComPortServer.h"
#include "support/PtyPair.h"
#include "support/Ser2Net.h"
#include "support/TcpServer.h"

// Qt
#include <QElapsedTimer>
#include <QtTest>
// gensio (gensio.h, as gensio_addr.h alone declares no C linkage)
#include <gensio/gensio.h>
// POSIX
#include <termios.h>

namespace {

// ser2net serving the slave of a pseudo-terminal whose master plays the far-end device, and
// the program's session with its port named by a URL of that server.
struct NetFixture
{
    // The order of these members matters: the server needs the path of an existing terminal, and
    // destruction in reverse ends the session first, then the server, then the terminal.
    PtyPair pty;
    Ser2Net server{pty.path()};
    SessionFixture<PortDevice> port;

    explicit NetFixture(const QString& scheme)
    {
        // The server offers both protocols on separate ports; any scheme other than tcp gets the
        // RFC 2217 one.
        const quint16 serverPort =
            scheme == QLatin1String("tcp") ? server.tcpPort() : server.rfc2217Port();
        setPort(scheme + QStringLiteral("://127.0.0.1:") + QString::number(serverPort));
    }
    // Puts a port name in the settings as typed and applies them.
    void setPort(const QString& name)
    {
        // Editing changes only the settings; Ok applies them to the device. This also works while
        // the port is open, as the baud rate test relies on.
        port.edit([&](CommSettings& v) { v.line.port = name; });
        port.session.Ok();
    }
    [[nodiscard]] QString portName() const { return port.device.lineSettings().port; }
};

// The speed the served device is set to.
speed_t servedSpeed(const PtyPair& pty)
{
    // Terminal attributes belong to the terminal and not to a descriptor, so a speed set by
    // ser2net is visible through the slave held here. B0 on failure matches no speed that the
    // tests expect.
    termios attributes{};
    if (::tcgetattr(pty.slave(), &attributes) != 0)
        return B0;
    return cfgetospeed(&attributes);
}

// Follows the port name, hence the leading space. The closing line break separates it from the
// reason, which the tests cut out as the text after the first line.
const QString kOpenFailure =
    QStringLiteral(" nelze otevřít, asi je otevřen jiným programem / službou.\r\n");

void addSchemes()
{
    QTest::addColumn<QString>("scheme");
    QTest::newRow("rfc2217") << QStringLiteral("rfc2217");
    QTest::newRow("tcp") << QStringLiteral("tcp");
}

} // namespace

class TestNetPort : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Skipping here skips the whole class, so the tests below may assume that both the
        // terminal and ser2net work.
        if (!PtyPair().isValid())
            QSKIP("No pseudo-terminals on this system");
        PtyPair pty;
        if (!Ser2Net(pty.path()).isRunning())
            QSKIP("ser2net cannot be started (scripts/install-deps.sh installs it)");
    }

    void portNamesAreParsed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        // The kind travels through the table as a plain int and is cast back for the comparison.
        // In rows marked invalid, the kind, host and port are fillers that are not compared.
        const int rfc2217 = int(NetPort::Kind::Rfc2217);
        const int tcp = int(NetPort::Kind::Tcp);
        QTest::newRow("rfc2217 by IPv4")
            << "rfc2217://127.0.0.1:2001" << true << rfc2217 << "127.0.0.1" << 2001;
        QTest::newRow("tcp by name")
            << "tcp://serial-srv.example:4001" << true << tcp << "serial-srv.example" << 4001;
        // Covers three rules at once: the scheme ignores case, the brackets are not part of the
        // host, and 65535 is the highest port accepted.
        QTest::newRow("bracketed IPv6")
            << "RFC2217://[::1]:65535" << true << rfc2217 << "::1" << 65535;
        QTest::newRow("no port") << "tcp://localhost" << false << tcp << "" << 0;
        QTest::newRow("port 0") << "tcp://localhost:0" << false << tcp << "" << 0;
        QTest::newRow("port too large") << "tcp://localhost:65536" << false << tcp << "" << 0;
        // Without brackets the colons of the address cannot be told from the one before the port,
        // so the name is refused rather than guessed at.
        QTest::newRow("IPv6 without brackets") << "tcp://::1:2000" << false << tcp << "" << 0;
        QTest::newRow("not an IPv6 address") << "tcp://[localhost]:2000" << false << tcp << "" << 0;
        // gensio separates the layers of its connection strings with commas, so a comma in a host
        // could change the meaning of the string.
        QTest::newRow("a comma would add a gensio") << "tcp://a,b:2000" << false << tcp << "" << 0;
        QTest::newRow("path after the port") << "tcp://localhost:2000/x" << false << tcp << "" << 0;
        QTest::newRow("another scheme") << "telnet://localhost:23" << false << tcp << "" << 0;
    }
    void portNamesAreParsed()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QFETCH(int, kind);
        QFETCH(QString, host);
        QFETCH(int, port);
        const std::optional<NetPort::Address> address = NetPort::Parse(name);
        QCOMPARE(address.has_value(), valid);
        if (address)
            QCOMPARE(*address, (NetPort::Address{NetPort::Kind(kind), host, quint16(port)}));
    }

    void gensioTriesEveryAddressOfTheHostInTurn_data()
    {
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("gensio");
        QTest::newRow("one IPv4 address") << QStringList{"127.0.0.1"} << "ipv4,127.0.0.1,2001";
        // The list keeps the resolver's order, and each entry carries its own family and the port,
        // with a semicolon between entries.
        QTest::newRow("IPv6 and IPv4 in the resolver's order")
            << QStringList{"::1", "127.0.0.1"} << "ipv6,::1,2001;ipv4,127.0.0.1,2001";
        // A link-local address is ambiguous without its interface, so the part after the percent
        // sign must survive the conversion.
        QTest::newRow("link-local IPv6 with its interface")
            << QStringList{"fe80::1%lo"} << "ipv6,fe80::1%lo,2001";
    }
    void gensioTriesEveryAddressOfTheHostInTurn()
    {
        QFETCH(QStringList, addresses);
        QFETCH(QString, gensio);
        std::vector<sockaddr_storage> resolved;
        for (const QString& address : addresses) {
            resolved.push_back(numericAddress(address));
            // An address that could not be read would stay AF_UNSPEC; stopping here keeps a
            // mistake in the table from looking like a conversion error.
            QVERIFY(resolved.back().ss_family != AF_UNSPEC);
        }
        // The port is passed apart from the addresses and put into each of them, which is why 2001
        // appears twice in the row with two addresses.
        const GensioAddress list = ToGensioAddress(GensioEvents(), resolved, 2001);
        QVERIFY(list);
        char text[256] = {};
        gensiods end = 0;
        QCOMPARE(gensio_addr_to_str_all(list.get(), text, &end, sizeof text), 0);
        QCOMPARE(QString::fromLatin1(text), gensio);
    }

    void farEndBytesArriveAsOneReceivedBlock_data() { addSchemes(); }
    void farEndBytesArriveAsOneReceivedBlock()
    {
        QFETCH(QString, scheme);
        NetFixture f(scheme);
        // Must exceed the 50 ms pause between the two writes below: the 5 bytes and the 7 that
        // follow then form one block. A timeout under the pause would split them.
        f.port.pipeline.setReceiveTimeout(200);
        QVERIFY(f.port.control.OpenPort());
        QVERIFY(f.port.dialogs.asked.isEmpty());
        // 0xFF is Telnet's escape byte: it must arrive as itself.
        const QByteArray bytes("\x01\xFF\x02 far end\r\n", 12);
        QVERIFY(f.pty.write(bytes.left(5)));
        QTest::qWait(50);
        QVERIFY(f.pty.write(bytes.mid(5)));
        QTRY_COMPARE(f.port.blocks(), (QList<CapturedBlock>{{'R', bytes}}));
        // Longer than the receive timeout, so a late second block or a repeated one would have
        // appeared by now.
        QTest::qWait(300);
        QCOMPARE(f.port.blocks(), (QList<CapturedBlock>{{'R', bytes}}));
    }

    void aComposerSendArrivesAtTheFarEnd_data() { addSchemes(); }
    void aComposerSendArrivesAtTheFarEnd()
    {
        QFETCH(QString, scheme);
        NetFixture f(scheme);
        QVERIFY(f.port.control.OpenPort());
        // The text is hexadecimal, two digits a byte: 48 FF 4C 4C 4F 0D makes the 6 bytes that the
        // call returns as its count. FF has to be escaped on the rfc2217 connection and still
        // reach the far end as a single byte.
        QCOMPARE(f.port.session.composer().SendBytes(QStringLiteral("48FF4C4C4F0D"), false, false),
                 6);
        QCOMPARE(f.pty.read(6), QByteArray("H\xFFLLO\r"));
        // The sent block holds the bytes as composed, without the escaping added for the
        // connection.
        QCOMPARE(f.port.blocks(), (QList<CapturedBlock>{{'S', QByteArray("H\xFFLLO\r")}}));
    }

    void aHostNameIsLookedUpAndEachAddressTried()
    {
        // localhost may name ::1 first; the server listens on 127.0.0.1 only.
        NetFixture f(QStringLiteral("tcp"));
        // Replaces the numeric address set by the constructor; the port is still closed, so the
        // opening uses the host name.
        f.setPort("tcp://localhost:" + QString::number(f.server.tcpPort()));
        QVERIFY(f.port.control.OpenPort());
        QVERIFY(f.pty.write("named"));
        QTRY_COMPARE(f.port.blocks(), (QList<CapturedBlock>{{'R', "named"}}));
    }

    void aSendLargerThanTheConnectionTakesGoesOnWithoutBlocking()
    {
        NetFixture f(QStringLiteral("tcp"));
        QVERIFY(f.port.control.OpenPort());
        // More than the terminal, ser2net and both sockets hold while the far end reads nothing.
        QByteArray bytes(32 << 20, '\0');
        // The first term repeats every 256 bytes and the second shifts it by one every 4096. Byte
        // 4096 is therefore 1 where byte 0 is 0, and a lost or swapped piece shows up in the
        // comparison.
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7 + i / 4096);
        // Attached before the write starts, so that no completion signal can be missed.
        QSignalSpy finished(&f.port.device, &SerialDevice::writeFinished);
        QVERIFY(f.port.device.startWrite(bytes));
        QVERIFY(f.port.device.writing());
        QVERIFY(finished.isEmpty());
        // Only one write may be under way. The refused byte must not turn up among the arrived
        // ones either, which the comparison of the contents confirms.
        QVERIFY(!f.port.device.startWrite("x"));

        QByteArray arrived;
        QDeadlineTimer deadline(60000);
        // Writer and reader share this thread: events must be handled for the device to send the
        // rest, and the read waits 10 ms at most so that they get their turn. The deadline ends
        // the loop if bytes go missing.
        while (arrived.size() < bytes.size() && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            arrived += f.pty.read(bytes.size() - arrived.size(), 10);
        }
        QCOMPARE(arrived.size(), bytes.size());
        QVERIFY(arrived == bytes);
        // One signal for the whole write with the total size, however many pieces went out.
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].toLongLong(), qint64(bytes.size()));
        QVERIFY(!f.port.device.writing());
    }

    void serverLinesDriveTheLedsAndOutputLinesReachTheServer_data()
    {
        QTest::addColumn<unsigned>("state");
        QTest::addColumn<ModemSignals>("lines");
        QTest::newRow("CTS") << unsigned(SERGENSIO_MODEMSTATE_CTS)
                             << ModemSignals{true, false, false, false};
        // The order of the signals is CTS, DSR, ring, DCD, so this row sets the second and the
        // fourth.
        QTest::newRow("DSR and DCD") << unsigned(SERGENSIO_MODEMSTATE_DSR | SERGENSIO_MODEMSTATE_CD)
                                     << ModemSignals{false, true, false, true};
        QTest::newRow("Ring") << unsigned(SERGENSIO_MODEMSTATE_RI)
                              << ModemSignals{false, false, true, false};
    }
    void serverLinesDriveTheLedsAndOutputLinesReachTheServer()
    {
        QFETCH(unsigned, state);
        QFETCH(ModemSignals, lines);
        ComPortServer server;
        QVERIFY(server.port() != 0);
        SessionFixture<PortDevice> f;
        f.edit([&](CommSettings& v) {
            v.line.port = "rfc2217://127.0.0.1:" + QString::number(server.port());
            // Opposite values for the two lines, so a mix-up of RTS and DTR would be noticed on
            // the server.
            v.rts = false;
            v.dtr = true;
        });
        f.session.Ok();
        QVERIFY(f.control.OpenPort());
        // The server learns the lines from messages sent on opening, so their arrival has to be
        // awaited; it also shows that the connection is ready for the state sent below.
        QTRY_COMPARE(server.rts(), unsigned(SERGENSIO_RTS_OFF));
        QTRY_COMPARE(server.dtr(), unsigned(SERGENSIO_DTR_ON));
        ModemSignals read;
        QVERIFY(f.device.modemSignals(read));
        // Until the server reports a state, every input line reads as low.
        QCOMPARE(read, ModemSignals{});

        QVERIFY(server.sendModemState(state));
        QTRY_COMPARE(f.control.leds().cts, lines.cts);
        QTRY_COMPARE(f.control.leds().dsr, lines.dsr);
        QTRY_COMPARE(f.control.leds().dcd, lines.dcd);
        QTRY_COMPARE(f.control.leds().ring, lines.ring);
        // What the send restrictions read.
        QVERIFY(f.device.modemSignals(read));
        QCOMPARE(read, lines);
    }

    void aBaudRateChangeReachesTheServedDevice_data()
    {
        QTest::addColumn<QString>("baud");
        QTest::addColumn<uint>("speed");
        QTest::newRow("19200") << "19200" << uint(B19200);
        QTest::newRow("115200") << "115200" << uint(B115200);
    }
    void aBaudRateChangeReachesTheServedDevice()
    {
        QFETCH(QString, baud);
        QFETCH(uint, speed);
        NetFixture f(QStringLiteral("rfc2217"));
        QVERIFY(f.port.control.OpenPort());
        // The starting speed differs from both rows, so the later comparison can succeed only
        // through a change.
        QCOMPARE(uint(servedSpeed(f.pty)), uint(B9600));
        f.port.edit([&](CommSettings& v) { v.line.baudRate = baud; });
        f.port.session.Ok();
        // The new speed is applied to the open connection, and the port has to be open afterwards.
        // The served device follows a little later, hence the waiting comparison.
        QVERIFY(f.port.device.isOpen());
        QTRY_COMPARE(uint(servedSpeed(f.pty)), speed);
        QVERIFY(f.port.control.statusText().contains("; Rychlost: " + baud + ";"));
    }

    void rtsDtrAndBreakGoToTheServerAsSetControl()
    {
        ComPortServer server;
        QVERIFY(server.port() != 0);
        SessionFixture<PortDevice> f;
        f.edit([&](CommSettings& v) {
            v.line.port = "rfc2217://127.0.0.1:" + QString::number(server.port());
            v.rts = true;
            v.dtr = false;
        });
        f.session.Ok();
        QVERIFY(f.control.OpenPort());
        // Waits for the level set by the opening, so that the OFF awaited after the click is known
        // to follow an ON.
        QTRY_COMPARE(server.rts(), unsigned(SERGENSIO_RTS_ON));
        f.control.LED_RTSClick();
        f.control.LED_DTRClick();
        QTRY_COMPARE(server.rts(), unsigned(SERGENSIO_RTS_OFF));
        QTRY_COMPARE(server.dtr(), unsigned(SERGENSIO_DTR_ON));
        QVERIFY(!f.control.leds().rts);
        QVERIFY(f.control.leds().dtr);

        QElapsedTimer held;
        held.start();
        f.control.SendBreak();
        // The break is two messages, on and then off. The clock started before the request, so
        // reaching the second one earlier than BreakMs would mean the break was cut short.
        QTRY_COMPARE(server.breaks(),
                     (std::vector<unsigned>{SERGENSIO_BREAK_ON, SERGENSIO_BREAK_OFF}));
        QVERIFY(held.elapsed() >= PortControl::BreakMs);
        QVERIFY(f.dialogs.asked.isEmpty());
    }

    void aRawPortRefusesTheBreakAndHasNoModemLines()
    {
        NetFixture f(QStringLiteral("tcp"));
        QVERIFY(f.port.control.OpenPort());
        f.port.control.SendBreak();
        QCOMPARE(f.port.dialogs.asked.size(), 1);
        QCOMPARE(f.port.dialogs.asked[0].text,
                 "Port " + f.portName() +
                     " nemůže odeslat BREAK.\r\nSíťový port tcp:// přenáší jen data, BREAK "
                     "nepřenese (umí to port rfc2217://).");
        f.port.control.LED_RTSClick();
        f.port.control.LED_DTRClick();
        // The break's message plus a single one for both line clicks.
        QCOMPARE(f.port.dialogs.asked.size(), 2);
        QVERIFY(f.port.dialogs.asked[1].text.contains("nemá modemové linky"));
    }

    void aServerThatGoesAwayClosesThePort_data() { addSchemes(); }
    void aServerThatGoesAwayClosesThePort()
    {
        QFETCH(QString, scheme);
        NetFixture f(scheme);
        // Keeps the 3000 bytes in one block even if the connection delivers them in several
        // pieces.
        f.port.pipeline.setReceiveTimeout(200);
        QVERIFY(f.port.control.OpenPort());
        const QByteArray bytes(3000, 'x');
        QVERIFY(f.pty.write(bytes));
        QTRY_COMPARE(f.port.blocks(), (QList<CapturedBlock>{{'R', bytes}}));

        QElapsedTimer clock;
        clock.start();
        f.server.kill();
        // The loss is noticed without any read or write by the test; waiting here runs the event
        // loop that reports it.
        QTRY_VERIFY_WITH_TIMEOUT(!f.port.device.isOpen(), 1000);
        QVERIFY(clock.elapsed() < 1000);
        QCOMPARE(f.port.control.connectionCaption(), QStringLiteral("Zavřen"));
        QTRY_COMPARE(f.port.dialogs.asked.size(), 1);
        // A connection that ended, not an unplugged device.
        const QString text = f.port.dialogs.asked[0].text;
        QVERIFY2(text.startsWith("Spojení s portem " + f.portName() +
                                 " skončilo a port byl "
                                 "zavřen.\r\nSpojení se "
                                 "serverem 127.0.0.1:"),
                 qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("odpojeno")));
        QCOMPARE(f.port.dialogs.asked[0].kind, MsgKind::Error);
        // Losing the connection must neither drop nor repeat what was received, in the list of
        // blocks or in the store.
        QCOMPARE(f.port.blocks(), (QList<CapturedBlock>{{'R', bytes}}));
        QCOMPARE(storedBlocks(f.port.store), (QList<StoredBlock>{{'R', bytes}}));
        // A write to the closed port takes no bytes and returns 0 instead of failing.
        QCOMPARE(f.port.device.write("x"), qint64(0));

        // Once the server is back, the port opens again.
        Ser2Net again(f.pty.path());
        QVERIFY(again.isRunning());
        // The new server has ports of its own, so the URL is set again. The terminal is the same
        // one, since it outlives the killed server.
        f.setPort(scheme + "://127.0.0.1:" +
                  QString::number(scheme == "tcp" ? again.tcpPort() : again.rfc2217Port()));
        QVERIFY(f.port.control.OpenPort());
        QVERIFY(f.pty.write("again"));
        QTRY_COMPARE(f.port.blocks().size(), 2);
        QCOMPARE(f.port.blocks().last(), CapturedBlock('R', "again"));
    }

    // With reconnect on, a server that goes away is awaited without a message and the port
    // opens again within a second of the server's return.
    void aServerThatReturnsIsReconnected_data() { addSchemes(); }
    void aServerThatReturnsIsReconnected()
    {
        QFETCH(QString, scheme);
        NetFixture f(scheme);
        // Applied before the opening, so the setting is in force when the server goes away.
        f.port.edit([](CommSettings& v) { v.reconnect = true; });
        f.port.session.Ok();
        QVERIFY(f.port.control.OpenPort());
        QVERIFY(f.pty.write("before"));
        QTRY_COMPARE(f.port.blocks().size(), 1);

        f.server.kill();
        QTRY_VERIFY_WITH_TIMEOUT(f.port.control.awaiting(), 5000);
        // Two retry periods without a server: the wait must outlast unsuccessful attempts, and the
        // port must not appear open meanwhile.
        QTest::qWait(2 * PortControl::RetryMs);
        QVERIFY(!f.port.device.isOpen());
        // Takes over both port numbers of the killed server, because reconnecting uses the
        // unchanged URL.
        Ser2Net again(f.pty.path(), {}, f.server.rfc2217Port(), f.server.tcpPort());
        QVERIFY(again.isRunning());
        QElapsedTimer back;
        back.start();
        // The wait is longer than the permitted second, so a reconnection that is merely late
        // fails on the next check, which prints the time it took.
        QTRY_VERIFY_WITH_TIMEOUT(f.port.device.isOpen(), 5000);
        QVERIFY2(back.elapsed() <= 1000, qPrintable(QString::number(back.elapsed())));
        QVERIFY(f.pty.write("after"));
        QTRY_COMPARE(f.port.blocks(), (QList<CapturedBlock>{{'R', "before"}, {'R', "after"}}));
        QVERIFY(f.port.dialogs.asked.isEmpty());
    }

    void aPortThatCannotBeReachedGivesTheOpenFailure_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        // Nothing listens on this port, so the system refuses the connection at once and the rows
        // need no timeout.
        const QString refused = QStringLiteral("://127.0.0.1:") + QString::number(freeLocalPort());
        QTest::newRow("rfc2217 refused") << "rfc2217" + refused << "odmítl spojení";
        QTest::newRow("tcp refused") << "tcp" + refused << "odmítl spojení";
        // The port number is missing; the reason is expected to show the form that a name must
        // have.
        QTest::newRow("malformed") << "tcp://127.0.0.1"
                                   << "rfc2217://HOST:PORT";
    }
    void aPortThatCannotBeReachedGivesTheOpenFailure()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        NetFixture f(QStringLiteral("tcp"));
        f.setPort(name);
        QVERIFY(!f.port.control.OpenPort());
        QVERIFY(!f.port.device.isOpen());
        QCOMPARE(f.port.dialogs.asked.size(), 1);
        const QString text = f.port.dialogs.asked[0].text;
        QVERIFY2(text.startsWith("Port " + name + kOpenFailure), qPrintable(text));
        // Everything after the first line break is the reason; the general sentence before it has
        // just been checked.
        QVERIFY2(text.section("\r\n", 1).contains(reason), qPrintable(text));
        QCOMPARE(f.port.control.connectionCaption(), QStringLiteral("Zavřen"));
    }

    void aServerWithoutComPortControlIsRefusedAfterTheTimeout()
    {
        // The TCP connection itself succeeds, so the opening can fail only for want of an RFC 2217
        // answer.
        TcpServer silent;
        QVERIFY(silent.port() != 0);
        NetFixture f(QStringLiteral("tcp"));
        f.setPort("rfc2217://127.0.0.1:" + QString::number(silent.port()));
        // The window keeps being served while the connection waits.
        int ticks = 0;
        // OpenPort returns only when the attempt is over, so the timer can tick in that time only
        // if the wait handles events. Ten ticks of 100 ms stand for about a second of it.
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(100);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!f.port.control.OpenPort());
        // Bounded on both sides: giving up much earlier would cut off slow servers, and the upper
        // limit shows that the wait ends by itself. The 100 ms allow for timer inaccuracy.
        QVERIFY(clock.elapsed() >= NetSerialDevice::ConnectTimeoutMs - 100);
        QVERIFY(clock.elapsed() < NetSerialDevice::ConnectTimeoutMs + 1000);
        QVERIFY(ticks >= 10);
        QCOMPARE(f.port.dialogs.asked.size(), 1);
        // The reason has to name the missing protocol, which sets this case apart from a refused
        // connection.
        QVERIFY(f.port.dialogs.asked[0].text.section("\r\n", 1).contains("RFC 2217"));
    }
};

QTEST_GUILESS_MAIN(TestNetPort)
#include "tst_netport.moc"
