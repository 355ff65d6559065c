#pragma once

// Qt
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class CaptureFeed;
class CapturePipeline;
class PortBridge;
class SerialDevice;

// Opening and closing the serial port, handing what it receives to the capture, the status it
// shows (connection caption, hints, status text, LEDs) and Booleans/Open in the program
// settings. A second port may be opened beside it: its bytes form "S" blocks, and with
// forwarding on the two ports pass their bytes to each other. The LEDs show the first port.
class PortControl : public QObject
{
    Q_OBJECT
public:
    // The LEDs of the port group.
    struct Leds
    {
        bool open = false;
        bool cts = false;
        bool dsr = false;
        bool dcd = false;
        bool ring = false;
        bool rts = false;
        bool dtr = false;
        bool tx = false;
        bool rx = false;
        bool operator==(const Leds&) const = default;
    };

    // How long the Ring LED stays lit after a ring indication.
    static constexpr int RingLitMs = 1000;
    // Shortest time the Tx and Rx LEDs stay lit, so that a short burst can be seen.
    static constexpr int ActivityLitMs = 100;
    // How long "Odeslat BREAK" holds the line in break.
    static constexpr int BreakMs = 250;

    PortControl(SerialDevice& device, CapturePipeline& pipeline, QObject* parent = nullptr);
    ~PortControl() override;

    [[nodiscard]] SerialDevice& device() const { return m_device; }

    // Opens the port with the current settings; reports a failure and returns false. With
    // reconnect on, a port that is missing or busy is awaited instead of reported.
    bool OpenPort();
    // Closes the port; a port being awaited is no longer awaited.
    void ClosePort();
    // A click on the connection LED or its caption; also ends the wait for a port.
    void ComOpenedLedClick();
    void PortIsOpened();
    void PortIsClosed();

    [[nodiscard]] QString statusText() const { return m_status; }
    // The port names the status text names, in their order.
    [[nodiscard]] QStringList statusPorts() const;
    [[nodiscard]] QString connectionCaption() const; // "Otevřen" / "Zavřen"
    [[nodiscard]] QString connectionHint() const;    // "Zavře port" / "Otevře port"
    [[nodiscard]] const Leds& leds() const { return m_leds; }

    // A click on LED_RTS or LED_DTR: while the port is open its line changes at once; the
    // profile's switches still give the levels of the next opening. Under hardware flow
    // control RTS is the driver's and nothing changes. A port without modem lines, or a level
    // that cannot be set, is reported once per opening.
    void LED_RTSClick();
    void LED_DTRClick();
    // What a click on LED_RTS / LED_DTR does now.
    [[nodiscard]] QString rtsHint() const;
    [[nodiscard]] QString dtrHint() const;
    // "Odeslat BREAK": the first port's line in break for BreakMs; a port whose device cannot
    // carry a break says why. Nothing happens while the port is closed or two ports are open.
    void SendBreak();
    [[nodiscard]] bool breakAllowed() const { return m_open && !m_twoOpen; }

    // The levels RTS and DTR are set to whenever the port opens.
    void setLineSwitches(bool rts, bool dtr);
    // The device of the second port (not owned; null for none).
    void setSecondDevice(SerialDevice* device);
    // The second port's name (empty for none) and whether bytes pass between the two ports;
    // they take effect at the next open.
    void setSecondPort(const QString& name, bool forward);
    // Both ports are open.
    [[nodiscard]] bool twoPortOpen() const { return m_twoOpen; }
    // Why the program may not send now (both ports open), empty while it may.
    [[nodiscard]] QString sendingBlockedHint() const;

    // While set, the status actions leave Booleans/Open as it is (settings first applied at
    // start-up, program closing).
    void setKeepOpenFlag(bool keep) { m_keepOpenFlag = keep; }
    [[nodiscard]] bool keepOpenFlag() const { return m_keepOpenFlag; }

    // How often an awaited port is tried again.
    static constexpr int RetryMs = 500;
    // "Po odpojení znovu otevřít": a port that hangs up, or that cannot be opened because it
    // is missing or busy, is tried again every RetryMs and reopened with the same settings once
    // it returns, without a message; the loss and the return go to the application log.
    // Turned off, a port being awaited is no longer awaited.
    void setReconnect(bool on);
    [[nodiscard]] bool reconnect() const { return m_reconnect; }
    // The port is closed and awaited.
    [[nodiscard]] bool awaiting() const { return m_awaiting; }

    // Handlers of the device's events.
    void ComPortAfterOpen();
    void ComPortAfterClose();
    void ComPortCTSChange();

Q_SIGNALS:
    // The status text, the connection caption or hint changed.
    void statusChanged();
    void ledsChanged();
    // CTS, DSR or DCD changed (not Ring): a held send is re-evaluated.
    void inputLineChanged();
    // Both ports were opened, or closed again.
    void twoPortChanged(bool open);

private:
    void setLed(bool Leds::*led, bool lit);
    // Opens both ports (the second one first); returns the device that failed, null when all
    // opened.
    SerialDevice* openPorts(QString& reason);
    // Opens the second port with the first one's line settings.
    bool openSecond(QString& reason);
    void closeSecond();
    // Closes the first port as the port control's own request.
    void closeDevice();
    void reportOpenFailure(const SerialDevice& device, const QString& reason);
    // A port went away or did not take forwarded bytes: all are closed and the loss shown
    // (for a network port with the reason the connection ended).
    void hangUpLater(const QString& port, const QString& reason = {});
    // The status's names: "A" or "A + B".
    [[nodiscard]] QString portNames() const;
    void toggleLine(bool Leds::*led, bool (SerialDevice::*set)(bool), const QString& name);
    [[nodiscard]] bool driverOwnsRts() const;
    [[nodiscard]] QString lineHint(const QString& name, bool driverOwned) const;
    void writeOpenFlag(bool open);
    // The port is awaited from now on: the status says so and the first try follows.
    void await(const QString& why);
    void stopAwaiting();
    void retryOpen();

    SerialDevice& m_device;
    CapturePipeline& m_pipeline;
    CaptureFeed* m_feed;
    CaptureFeed* m_secondFeed = nullptr; // while both ports are open
    QString m_status = QStringLiteral("Port je zavřen.");
    Leds m_leds;
    QTimer m_ringOff;
    QTimer m_txOff;
    QTimer m_rxOff;
    bool m_rtsSwitch = true;
    bool m_dtrSwitch = false;
    bool m_keepOpenFlag = false;
    bool m_open = false;
    bool m_lineFailure = false;
    SerialDevice* m_second = nullptr;
    PortBridge* m_bridge = nullptr;
    QString m_port2;
    bool m_forward = false;
    bool m_forwarding = false; // of the ports open now
    bool m_twoOpen = false;
    quint64 m_openings = 0;
    quint64 m_hangUpReported = 0;
    quint64 m_lineFailureReported = 0; // the opening whose line failure was shown
    bool m_closeRequested = false;
    bool m_reconnect = false;
    bool m_awaiting = false;
    QTimer m_retry;
};
