#include "port/core/PortControl.h"

#include "base/core/AppDir.h"
#include "base/core/Dialogs.h"
#include "base/core/IniFile.h"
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
    connect(&device, &SerialDevice::txStarted, this, [this] {
        m_txOff.stop();
        setLed(&Leds::tx, true);
    });
    connect(&device, &SerialDevice::txEmpty, this, [this] { m_txOff.start(); });
    connect(&device, &SerialDevice::rxChar, this, [this] {
        setLed(&Leds::rx, true);
        m_rxOff.start();
    });
    connect(&device, &SerialDevice::hangUp, this,
            [this] { hangUpLater(m_device.lineSettings().port); });
}

PortControl::~PortControl() = default;

void PortControl::setSecondDevice(SerialDevice* device)
{
    if (m_second)
        disconnect(m_second, nullptr, this, nullptr);
    delete std::exchange(m_bridge, nullptr);
    m_second = device;
    if (!device)
        return;
    m_bridge = new PortBridge(m_device, *device, this);
    connect(device, &SerialDevice::hangUp, this, [this] { hangUpLater(m_port2); });
    connect(m_bridge, &PortBridge::failed, this, [this](int toPort) {
        hangUpLater(toPort == 0 ? m_device.lineSettings().port : m_port2);
    });
    // A slower port holds the reading of the other one back.
    connect(m_bridge, &PortBridge::holdSource, this, [this](int fromPort, bool held) {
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
    const QString first = m_device.lineSettings().port;
    return m_second && !m_port2.isEmpty() ? first + QStringLiteral(" + ") + m_port2 : first;
}

void PortControl::reportOpenFailure(const SerialDevice& device, const QString& reason)
{
    const QString port = device.lineSettings().port;
    QString text = QStringLiteral("Port ") + port +
                   QStringLiteral(" nelze otevřít, asi je otevřen jiným programem / službou.");
    // A network port says why: the server is not found, refuses or does not answer.
    if (NetPort::IsNetworkName(port) && !reason.isEmpty())
        text += QStringLiteral("\r\n") + reason;
    if (const QString group = device.deniedGroup(); !group.isEmpty())
        text += QStringLiteral("\r\nK zařízení nemáte přístup: uživatel musí být členem "
                               "skupiny %1, které zařízení patří (příkaz \"sudo usermod -aG %1 "
                               "$USER\", platí po novém přihlášení).")
                    .arg(group);
    MessageDialog(text, MsgKind::Error, mbOk);
}

bool PortControl::openSecond()
{
    LineSettings line = m_device.lineSettings();
    line.port = m_port2;
    m_second->setLineSettings(line);
    QString reason;
    bool opened = m_second->open(&reason);
    if (opened) {
        // The same output-line levels as the first port; under hardware flow the driver owns RTS.
        const bool driverOwnsRts = line.flowControl == QLatin1String("Hardware");
        opened = (driverOwnsRts || m_second->setRts(m_rtsSwitch)) && m_second->setDtr(m_dtrSwitch);
        if (!opened)
            m_second->close();
    }
    if (!opened) {
        reportOpenFailure(*m_second, reason);
        return false;
    }
    m_forwarding = m_forward;
    m_pipeline.setTwoPort(true);
    m_secondFeed = new CaptureFeed(*m_second, m_pipeline, 1, this);
    if (m_forwarding) {
        for (CaptureFeed* feed : {m_feed, m_secondFeed})
            connect(feed, &CaptureFeed::bytesRead, m_bridge, &PortBridge::pass);
    }
    return true;
}

void PortControl::closeSecond()
{
    if (m_bridge) {
        disconnect(m_feed, nullptr, m_bridge, nullptr);
        m_bridge->reset(); // a write cut short by the close is no failed forward
    }
    delete std::exchange(m_secondFeed, nullptr);
    if (m_second)
        m_second->close();
    m_pipeline.setTwoPort(false);
}

void PortControl::hangUpLater(const QString& port)
{
    // Reported after the device has closed, so the message cannot interrupt its events; one
    // message for each opening, however many ways the loss shows.
    const quint64 opening = m_openings;
    QMetaObject::invokeMethod(
        this,
        [this, port, opening] {
            if (std::exchange(m_hangUpReported, opening) == opening)
                return;
            ClosePort();
            MessageDialog(QStringLiteral("Port ") + port +
                              QStringLiteral(" přestal odpovídat (zařízení bylo odpojeno) a byl "
                                             "zavřen.\r\nZachycená data ani probíhající záznam "
                                             "nejsou dotčeny."),
                          MsgKind::Error, mbOk);
        },
        Qt::QueuedConnection);
}

bool PortControl::OpenPort()
{
    if (m_device.isOpen())
        return true;
    ++m_openings;
    const bool two = m_second && !m_port2.isEmpty();
    // The second port first: the first one's opening shows the status naming both.
    if (two && !openSecond())
        return false;
    m_lineFailure = false;
    QString reason;
    bool opened = m_device.open(&reason);
    if (opened && m_lineFailure) {
        m_device.close();
        opened = false;
    }
    if (!opened) {
        if (two)
            closeSecond();
        reportOpenFailure(m_device, reason);
        return false;
    }
    if (two) {
        m_twoOpen = true;
        Q_EMIT twoPortChanged(true);
    }
    return true;
}

void PortControl::ClosePort()
{
    const bool two = std::exchange(m_twoOpen, false);
    closeSecond();
    m_device.close();
    if (two)
        Q_EMIT twoPortChanged(false);
}

void PortControl::ComOpenedLedClick()
{
    if (m_device.isOpen())
        ClosePort();
    else
        OpenPort();
}

void PortControl::ComPortAfterOpen()
{
    setLed(&Leds::open, true);
    // Under hardware flow control the driver owns RTS; setting it would only fail.
    const bool driverOwnsRts = m_device.lineSettings().flowControl == QLatin1String("Hardware");
    if (!driverOwnsRts) {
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
    m_rxOff.stop();
    m_txOff.stop();
    m_ringOff.stop();
    setLed(&Leds::rx, false);
    setLed(&Leds::tx, false);
    setLed(&Leds::ring, false);
    PortIsClosed();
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
    m_status = QStringLiteral("Port ") + portNames() +
               QStringLiteral(" je zavřen.\r\nOtevřít jej můžete kliknutím na LED s nápisem "
                              "\"Zavřen\".");
    writeOpenFlag(false);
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
