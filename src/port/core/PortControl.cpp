/*
 * Opens, closes and reopens one port or a pair, and turns the device's events into LEDs, status
 * text and the Booleans/Open setting. openPorts serves both OpenPort and the retry timer; the
 * first port's line levels and status are set by the handler of its afterOpen signal, which has to
 * run before open() returns. A lost port goes through hangUpLater, which closes everything from
 * the event loop and then shows a message or starts the wait. m_openings numbers the attempts, so
 * that one opening reports a loss only once. m_awaiting must be right before PortIsClosed runs,
 * because that method chooses its text and its write by it.
 */
#include "port/core/PortControl.h"

#include "base/core/AppDir.h"
#include "base/core/Dialogs.h"
#include "base/core/IniFile.h"
#include "base/core/Log.h"
#include "capture/core/CapturePipeline.h"
#include "port/core/CaptureFeed.h"
#include "port/core/PortBridge.h"
#include "port/device/NetPortName.h"
#include "port/device/SerialDevice.h"

PortControl::PortControl(SerialDevice& device, CapturePipeline& pipeline, QObject* parent)
    : QObject(parent), m_device(device), m_pipeline(pipeline),
      m_feed(new CaptureFeed(device, pipeline, 0, this))
{
    setObjectName(QStringLiteral("PortControl"));
    for (QTimer* timer : {&m_ringOff, &m_txOff, &m_rxOff})
        timer->setSingleShot(true);
    m_ringOff.setInterval(RingLitMs);
    m_txOff.setInterval(ActivityLitMs);
    m_rxOff.setInterval(ActivityLitMs);
    connect(&m_ringOff, &QTimer::timeout, this, [this] { setLed(&Leds::ring, false); });
    connect(&m_txOff, &QTimer::timeout, this, [this] { setLed(&Leds::tx, false); });
    connect(&m_rxOff, &QTimer::timeout, this, [this] { setLed(&Leds::rx, false); });
    // Single-shot: a network port's open waits for the server with the event loop running.
    m_retry.setSingleShot(true);
    m_retry.setInterval(RetryMs);
    connect(&m_retry, &QTimer::timeout, this, &PortControl::retryOpen);

    connect(&device, &SerialDevice::afterOpen, this, &PortControl::ComPortAfterOpen);
    connect(&device, &SerialDevice::afterClose, this, &PortControl::ComPortAfterClose);
    connect(&device, &SerialDevice::ctsChanged, this, [this](bool level) {
        setLed(&Leds::cts, level);
        ComPortCTSChange();
    });
    connect(&device, &SerialDevice::dsrChanged, this, [this](bool level) {
        setLed(&Leds::dsr, level);
        ComPortCTSChange();
    });
    connect(&device, &SerialDevice::dcdChanged, this, [this](bool level) {
        setLed(&Leds::dcd, level);
        ComPortCTSChange();
    });
    connect(&device, &SerialDevice::ring, this, [this] {
        setLed(&Leds::ring, true);
        m_ringOff.start();
    });
    // The Tx LED has no time limit while a write goes on: the timer is stopped at the start and
    // runs only from txEmpty, so a send of 3 s lights it for 3.1 s.
    connect(&device, &SerialDevice::txStarted, this, [this] {
        m_txOff.stop();
        setLed(&Leds::tx, true);
    });
    connect(&device, &SerialDevice::txEmpty, this, [this] { m_txOff.start(); });
    // Each reception restarts the timer, so the LED stays lit through a stream whose gaps are
    // shorter than ActivityLitMs.
    connect(&device, &SerialDevice::rxChar, this, [this] {
        setLed(&Leds::rx, true);
        m_rxOff.start();
    });
    // The port's name is read when the loss is signalled and travels with the queued report, so a
    // change of settings in between does not alter the message.
    connect(&device, &SerialDevice::hangUp, this,
            [this](const QString& reason) { hangUpLater(m_device.lineSettings().port, reason); });
}

PortControl::~PortControl() = default;

// Replaces the second device and the bridge, which is bound to one pair of devices for its whole
// life. The feed of the second port is not touched: openSecond makes it for the device set at that
// time, so the exchange belongs between two openings.
void PortControl::setSecondDevice(SerialDevice* device)
{
    if (m_second)
        disconnect(m_second, nullptr, this, nullptr);
    delete std::exchange(m_bridge, nullptr);
    m_second = device;
    if (!device)
        return;
    m_bridge = new PortBridge(m_device, *device, this);
    connect(device, &SerialDevice::hangUp, this,
            [this](const QString& reason) { hangUpLater(m_port2, reason); });
    // A failed forward takes the same path as a hang-up: both ports are closed, not just the one
    // that took nothing.
    connect(m_bridge, &PortBridge::failed, this, [this](int toPort) {
        hangUpLater(toPort == 0 ? m_device.lineSettings().port : m_port2);
    });
    // A slower port holds the reading of the other one back.
    connect(m_bridge, &PortBridge::holdSource, this, [this](int fromPort, bool held) {
        // m_secondFeed is null unless the second port is open, so a hold for it may find no feed.
        if (CaptureFeed* feed = fromPort == 0 ? m_feed : m_secondFeed)
            feed->setHeld(held);
    });
}

void PortControl::setSecondPort(const QString& name, bool forward)
{
    m_port2 = name;
    m_forward = forward;
}

QString PortControl::sendingBlockedHint() const
{
    if (!m_twoOpen)
        return {};
    // m_forwarding is the mode the open ports were started with; m_forward may already hold the
    // choice for the next opening.
    return m_forwarding
               ? QStringLiteral("Vysílání je vypnuto: data se přeposílají mezi porty %1 a %2 a "
                                "odeslaná data by se do jejich komunikace vmísila.")
                     .arg(m_device.lineSettings().port, m_port2)
               : QStringLiteral("Vysílání je vypnuto: porty %1 a %2 jen odposlouchávají "
                                "komunikaci mezi dvěma zařízeními.")
                     .arg(m_device.lineSettings().port, m_port2);
}

QString PortControl::portNames() const
{
    return statusPorts().join(QStringLiteral(" + "));
}

// Names the second port as soon as it is configured, open or not. PortIsOpened needs this, since
// it builds the status before openPorts sets m_twoOpen.
QStringList PortControl::statusPorts() const
{
    QStringList ports{m_device.lineSettings().port};
    if (m_second && !m_port2.isEmpty())
        ports.append(m_port2);
    return ports;
}

// Shows one of three texts: missing rights name the group to join, a busy device gets the first
// sentence alone, and any other failure adds the reason. In the group text a single arg() call
// fills both places marked %1.
void PortControl::reportOpenFailure(const SerialDevice& device, const QString& reason)
{
    const QString port = device.lineSettings().port;
    QString text = QStringLiteral("Port ") + port +
                   QStringLiteral(" nelze otevřít, asi je otevřen jiným programem / službou.");
    // Any other failure than a busy device says why on a second line: no such device, no
    // serial port, no access (with the group to join), a server that refuses or does not
    // answer.
    if (const QString group = device.deniedGroup(); !group.isEmpty())
        text += QStringLiteral("\r\nK zařízení nemáte přístup: uživatel musí být členem "
                               "skupiny %1, které zařízení patří (příkaz \"sudo usermod -aG %1 "
                               "$USER\", platí po novém přihlášení).")
                    .arg(group);
    else if (!device.busy() && !reason.isEmpty())
        text += QStringLiteral("\r\n") + reason;
    MessageDialog(text, MsgKind::Error, mbOk);
}

// Opens the second port completely or leaves it closed: if a line level cannot be set after a
// successful open, the port is closed again and false is returned. The feed and the pipeline's
// two-port mode are set up only after that, so a failure here leaves neither behind.
bool PortControl::openSecond(QString& reason)
{
    LineSettings line = m_device.lineSettings();
    line.port = m_port2;
    m_second->setLineSettings(line);
    bool opened = m_second->open(&reason);
    if (opened) {
        // The same output-line levels as the first port; under hardware flow the driver owns RTS.
        const bool hardwareFlow = line.flowControl == QLatin1String("Hardware");
        // With hardware flow the left side is true at once and setRts is not called; otherwise a
        // failed RTS also skips DTR.
        opened = (hardwareFlow || m_second->setRts(m_rtsSwitch)) && m_second->setDtr(m_dtrSwitch);
        if (!opened)
            m_second->close();
    }
    if (!opened)
        return false;
    // The forwarding choice is fixed here for the whole opening, because the connections below are
    // made only once.
    m_forwarding = m_forward;
    m_pipeline.setTwoPort(true);
    m_secondFeed = new CaptureFeed(*m_second, m_pipeline, 1, this);
    if (m_forwarding) {
        for (CaptureFeed* feed : {m_feed, m_secondFeed})
            connect(feed, &CaptureFeed::bytesRead, m_bridge, &PortBridge::pass);
    }
    return true;
}

// Undoes openSecond; ClosePort calls it with one port as well, hence the tests for null. The order
// matters: the feed is cut from the bridge so that no new bytes enter it, the bridge is emptied
// while both feeds still exist, and only then are the second feed and its port let go.
void PortControl::closeSecond()
{
    if (m_bridge) {
        disconnect(m_feed, nullptr, m_bridge, nullptr);
        // The reset also releases a held source, so the first port's feed does not go into the
        // next opening still held. It marks no write as going on, which makes the bridge ignore a
        // writeFinished that comes with the close.
        m_bridge->reset(); // a write cut short by the close is no failed forward
    }
    delete std::exchange(m_secondFeed, nullptr);
    if (m_second)
        m_second->close();
    m_pipeline.setTwoPort(false);
}

void PortControl::hangUpLater(const QString& port, const QString& reason)
{
    // Reported after the device has closed, so the message cannot interrupt its events; one
    // message for each opening, however many ways the loss shows.
    const quint64 opening = m_openings;
    // The opening's number is captured now and compared when the call runs. If both ports vanish
    // in opening 3, two calls are queued: the first finds an older number, stores 3 and goes on,
    // the second finds 3 and returns. The number is stored before the dialog, so a call that runs
    // while the dialog is open is stopped too.
    QMetaObject::invokeMethod(
        this,
        [this, port, reason, opening] {
            if (std::exchange(m_hangUpReported, opening) == opening)
                return;
            {
                // Booleans/Open keeps the user's choice, not the loss.
                const bool keep = std::exchange(m_keepOpenFlag, true);
                // ClosePort ends any wait, so await has to come after it.
                ClosePort();
                m_keepOpenFlag = keep;
            }
            // A network port has no device that could be unplugged: its connection ended.
            const bool network = NetPort::IsNetworkName(port);
            const QString lost =
                network
                    ? QStringLiteral("Spojení s portem %1 skončilo a port byl zavřen.").arg(port)
                    : QStringLiteral("Port %1 přestal odpovídat (zařízení bylo odpojeno) a byl "
                                     "zavřen.")
                          .arg(port);
            if (m_reconnect) {
                await(lost);
                return;
            }
            const QString why =
                network && !reason.isEmpty() ? QStringLiteral("\r\n") + reason : QString();
            MessageDialog(lost + why +
                              QStringLiteral("\r\nZachycená data ani probíhající záznam nejsou "
                                             "dotčeny."),
                          MsgKind::Error, mbOk);
        },
        Qt::QueuedConnection);
}

// Numbers the attempt, failed ones included, and opens either all the configured ports or none.
// When the first port fails, the second one, already open by then, is closed again.
SerialDevice* PortControl::openPorts(QString& reason)
{
    ++m_openings;
    const bool two = m_second && !m_port2.isEmpty();
    // The second port first: the first one's opening shows the status naming both.
    if (two && !openSecond(reason))
        return m_second;
    // ComPortAfterOpen cannot return a result through the signal, so it raises this flag. It is
    // cleared before open() and read right after it; a port that opened but refused its line
    // levels counts as not opened.
    m_lineFailure = false;
    bool opened = m_device.open(&reason);
    if (opened && m_lineFailure) {
        closeDevice();
        opened = false;
    }
    if (!opened) {
        if (two)
            closeSecond();
        return &m_device;
    }
    if (two) {
        // Set only once both ports are open, so a failed attempt never announces two ports.
        m_twoOpen = true;
        Q_EMIT twoPortChanged(true);
    }
    return nullptr;
}

// Returns true at once for an open port. With reconnect on, a failure starts the wait and still
// returns false: the caller learns only that the port is not open now.
bool PortControl::OpenPort()
{
    if (m_device.isOpen())
        return true;
    QString reason;
    const SerialDevice* failed = openPorts(reason);
    if (!failed)
        return true;
    // A device the user may not use does not become usable by waiting.
    if (m_reconnect && failed->deniedGroup().isEmpty()) {
        QString why = QStringLiteral("Port ") + failed->lineSettings().port +
                      QStringLiteral(" nelze otevřít");
        if (!reason.isEmpty())
            why += QStringLiteral(" (") + reason + QLatin1Char(')');
        await(why + QLatin1Char('.'));
        return false;
    }
    reportOpenFailure(*failed, reason);
    return false;
}

void PortControl::await(const QString& why)
{
    // Set before PortIsClosed, which then shows the waiting text and leaves Booleans/Open alone.
    m_awaiting = true;
    Diag::Log(LogKind::Error, why + QStringLiteral(" Čeká se na port ") + portNames() +
                                  QStringLiteral(", po jeho návratu se znovu otevře."));
    PortIsClosed();
    m_retry.start();
}

void PortControl::stopAwaiting()
{
    m_retry.stop();
    m_awaiting = false;
}

// One attempt of the wait. m_awaiting stays set during it, so that an attempt which opens the
// first port and has to close it again still shows the waiting text.
void PortControl::retryOpen()
{
    // A wait cancelled while an attempt was running can find the timer started again after it;
    // this test lets that last timeout pass without effect.
    if (!m_awaiting || m_device.isOpen())
        return;
    QString reason;
    // Booleans/Open already holds the user's choice.
    const bool keep = std::exchange(m_keepOpenFlag, true);
    const bool failed = openPorts(reason) != nullptr;
    m_keepOpenFlag = keep;
    if (failed) {
        // The pause counts from the end of the attempt: if an open takes 3 s to fail, the next one
        // starts RetryMs after that, and attempts do not overlap.
        m_retry.start();
        return;
    }
    m_awaiting = false;
    Diag::Log(LogKind::Info, QStringLiteral("Port ") + portNames() +
                                 QStringLiteral(" je opět k dispozici a byl znovu otevřen."));
}

void PortControl::setReconnect(bool on)
{
    m_reconnect = on;
    if (!on && m_awaiting) {
        stopAwaiting();
        PortIsClosed();
    }
}

// The wait is ended first, so the status set by the close is the plain closed one. twoPortChanged
// is sent last, when both ports are closed and twoPortOpen() already says so.
void PortControl::ClosePort()
{
    stopAwaiting();
    const bool two = std::exchange(m_twoOpen, false);
    closeSecond();
    closeDevice();
    if (two)
        Q_EMIT twoPortChanged(false);
}

// m_closeRequested is up only during close(), which is how ComPortAfterClose tells this close from
// one the device made itself. It relies on afterClose arriving before close() returns.
void PortControl::closeDevice()
{
    m_closeRequested = true;
    m_device.close();
    m_closeRequested = false;
}

void PortControl::ComOpenedLedClick()
{
    if (m_awaiting) {
        // The port is already closed while it is awaited. PortIsClosed only brings the status up
        // to date and, unless the flag is kept, stores that the port is not to be open.
        stopAwaiting();
        PortIsClosed();
    } else if (m_device.isOpen()) {
        ClosePort();
    } else {
        OpenPort();
    }
}

bool PortControl::driverOwnsRts() const
{
    return m_device.lineSettings().flowControl == QLatin1String("Hardware");
}

void PortControl::LED_RTSClick()
{
    if (!driverOwnsRts())
        toggleLine(&Leds::rts, &SerialDevice::setRts, QStringLiteral("RTS"));
}

void PortControl::LED_DTRClick()
{
    toggleLine(&Leds::dtr, &SerialDevice::setDtr, QStringLiteral("DTR"));
}

// The LED serves as the memory of the line's level: the new level is its opposite, and the LED
// follows only when the device accepted it. After a failure the next click therefore tries the
// same level again.
void PortControl::toggleLine(bool Leds::*led, bool (SerialDevice::*set)(bool), const QString& name)
{
    if (!m_open)
        return;
    const QString port = m_device.lineSettings().port;
    QString failure;
    if (!m_device.hasModemLines())
        failure = QStringLiteral("Port %1 nemá modemové linky (pseudoterminál, síťový port "
                                 "tcp://), úroveň RTS ani DTR nelze změnit.")
                      .arg(port);
    else if (const bool level = !(m_leds.*led); (m_device.*set)(level))
        setLed(led, level);
    else
        failure = QStringLiteral("Linku %1 portu %2 nelze nastavit.").arg(name, port);
    // The exchange runs only on a failure. In opening 4 the first failure finds an older number
    // and shows the message; later ones, for RTS or DTR alike, find 4 and stay silent.
    if (!failure.isEmpty() && std::exchange(m_lineFailureReported, m_openings) != m_openings)
        MessageDialog(failure, MsgKind::Error, mbOk);
}

// The tests follow the order in which a click is decided: a closed port, then a line owned by the
// driver, then a device without modem lines. A change in the click's rules has to be made here
// too.
QString PortControl::lineHint(const QString& name, bool driverOwned) const
{
    if (!m_open)
        return QStringLiteral("Úroveň %1 nastavená programem; při otevření portu ji určí "
                              "předvolba, u otevřeného portu ji přepnete kliknutím.")
            .arg(name);
    if (driverOwned)
        return QStringLiteral("%1 řídí ovladač (řízení toku Hardware), kliknutí nic nezmění.")
            .arg(name);
    if (!m_device.hasModemLines())
        return QStringLiteral("Port nemá modemové linky, úroveň %1 nelze změnit.").arg(name);
    return QStringLiteral("Kliknutím přepnete %1 (při otevření portu ji nastaví předvolba).")
        .arg(name);
}

QString PortControl::rtsHint() const
{
    return lineHint(QStringLiteral("RTS"), driverOwnsRts());
}

QString PortControl::dtrHint() const
{
    return lineHint(QStringLiteral("DTR"), false);
}

void PortControl::SendBreak()
{
    if (!breakAllowed())
        return;
    QString reason;
    if (!m_device.sendBreak(BreakMs, &reason))
        MessageDialog(QStringLiteral("Port %1 nemůže odeslat BREAK.\r\n%2")
                          .arg(m_device.lineSettings().port, reason),
                      MsgKind::Error, mbOk);
}

// Sets the output lines right after the first port opens. PortIsOpened comes last, so a port whose
// lines cannot be set is never shown as open nor stored as such; openPorts sees m_lineFailure and
// closes it.
void PortControl::ComPortAfterOpen()
{
    setLed(&Leds::open, true);
    // Under hardware flow control the driver owns RTS; setting it would only fail.
    if (!driverOwnsRts()) {
        if (!m_device.setRts(m_rtsSwitch)) {
            m_lineFailure = true;
            return;
        }
        setLed(&Leds::rts, m_rtsSwitch);
    }
    if (!m_device.setDtr(m_dtrSwitch)) {
        m_lineFailure = true;
        return;
    }
    setLed(&Leds::dtr, m_dtrSwitch);
    PortIsOpened();
}

void PortControl::ComPortAfterClose()
{
    setLed(&Leds::open, false);
    // The timers are stopped so that a timeout left from this opening cannot put out an LED lit by
    // the next one.
    m_rxOff.stop();
    m_txOff.stop();
    m_ringOff.stop();
    setLed(&Leds::rx, false);
    setLed(&Leds::tx, false);
    setLed(&Leds::ring, false);
    // A close nobody asked for is the device going away: Booleans/Open keeps the user's choice.
    const bool keep = std::exchange(m_keepOpenFlag, m_keepOpenFlag || !m_closeRequested);
    PortIsClosed();
    m_keepOpenFlag = keep;
}

void PortControl::ComPortCTSChange()
{
    Q_EMIT inputLineChanged();
}

void PortControl::PortIsOpened()
{
    const LineSettings line = m_device.lineSettings();
    m_open = true;
    m_status = QStringLiteral("Port: ") + portNames() + QStringLiteral("; Rychlost: ") +
               line.baudRate + QStringLiteral("; DataBitů: ") + line.dataBits +
               QStringLiteral("; StopBitů: ") + line.stopBits + QStringLiteral("; Parita: ") +
               line.parity + QStringLiteral("; Flow: ") + line.flowControl +
               QStringLiteral("; Timeout: ") + QString::number(m_pipeline.timeoutPeriod());
    Q_EMIT statusChanged();
    writeOpenFlag(true);
}

void PortControl::PortIsClosed()
{
    m_open = false;
    if (m_awaiting) {
        // Booleans/Open keeps saying the port is to be open.
        m_status = QStringLiteral("Port ") + portNames() +
                   QStringLiteral(" není k dispozici, čeká se na jeho návrat.\r\nČekání zrušíte "
                                  "kliknutím na LED s nápisem \"Zavřen\".");
    } else {
        m_status = QStringLiteral("Port ") + portNames() +
                   QStringLiteral(" je zavřen.\r\nOtevřít jej můžete kliknutím na LED s nápisem "
                                  "\"Zavřen\".");
        // Written only when no wait is on: a program ended while waiting still finds the port
        // marked as it was.
        writeOpenFlag(false);
    }
    setLed(&Leds::rts, false);
    setLed(&Leds::dtr, false);
    Q_EMIT statusChanged();
}

QString PortControl::connectionCaption() const
{
    return m_open ? QStringLiteral("Otevřen") : QStringLiteral("Zavřen");
}

QString PortControl::connectionHint() const
{
    return m_open ? QStringLiteral("Zavře port") : QStringLiteral("Otevře port");
}

void PortControl::setLineSwitches(bool rts, bool dtr)
{
    m_rtsSwitch = rts;
    m_dtrSwitch = dtr;
}

// Takes a pointer to a member so that one method serves all the LEDs; ledsChanged is sent only for
// a real change, so callers may repeat a state freely.
void PortControl::setLed(bool Leds::*led, bool lit)
{
    if (m_leds.*led == lit)
        return;
    m_leds.*led = lit;
    Q_EMIT ledsChanged();
}

void PortControl::writeOpenFlag(bool open)
{
    if (!m_keepOpenFlag)
        App::ProgramSettings().writeBool(QStringLiteral("Booleans"), QStringLiteral("Open"), open);
}
