#pragma once

// Qt
#include <QGroupBox>

class Led;
class PortControl;
class QAction;
class QLabel;
class QPushButton;

// The port group of the main window: the connection LED with its caption, the line LEDs, the
// status text and the button that opens the communication settings.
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
    // Lab_PortStatus shows the whole status; a port name too long for it is shortened, and
    // the full text is its tooltip.
    void fitStatus();
    void showLeds();

    PortControl& m_control;
};
