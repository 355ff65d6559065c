#pragma once

// Qt
#include <QGroupBox>

class Led;
class PortControl;
class QAction;
class QFontMetrics;
class QLabel;
class QPushButton;

// A port name shortened to width pixels, keeping what tells ports apart: a device path loses
// its folders and then the middle of its file name; a network port ("rfc2217://HOST:PORT")
// loses its scheme and then the middle of its host, so that host and port stay visible.
[[nodiscard]] QString ShortPortName(const QString& name, const QFontMetrics& metrics, int width);

// The port group of the main window: the connection LED with its caption, the line LEDs, the
// status text and the button that opens the communication settings. A click on LED_RTS or
// LED_DTR changes that line of the open port.
class PortGroup : public QGroupBox
{
    Q_OBJECT
public:
    PortGroup(PortControl& control, QAction* settingsAction, QWidget* parent = nullptr);

    Led* ComOpenedLed;
    QLabel* LAB_Led_PortConn;
    Led* LED_CTS;
    Led* LED_DSR;
    Led* LED_DCD;
    Led* LED_Ring;
    Led* LED_RTS;
    Led* LED_DTR;
    Led* LED_Tx;
    Led* LED_Rx;
    QLabel* Lab_PortStatus;
    QPushButton* Butt_Nastaveni;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showStatus();
    // Lab_PortStatus shows the whole status; port names too long for it are shortened, each
    // to the same width, and the full text is its tooltip.
    void fitStatus();
    void showLeds();
    void showLineHints();

    PortControl& m_control;
};
