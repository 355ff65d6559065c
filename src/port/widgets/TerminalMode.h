#pragma once

// Qt
#include <QHash>
#include <QList>
#include <QObject>

class CapturePipeline;
class CommSession;
class PortControl;
class QAction;
class QLabel;
class QStackedWidget;
class QWidget;
class SerialDevice;
class TerminalSession;
class TerminalView;
class WindowEvents;

// Where the terminal goes in the main window.
struct TerminalPlace
{
    QStackedWidget* stack; // the terminal view becomes a page beside the capture views
    QWidget* capturePane;  // the capture views' page
    QWidget* pausePanel;   // covered by the terminal's notice while paused
    QAction* toggle;       // "Zobrazit terminál"
    // Actions that have nothing to work on while the terminal is shown.
    QList<QAction*> dataActions;
};

// TerminalMode of the main window: the terminal view over the capture views, the notice over
// the paused panel, and the actions that have nothing to work on meanwhile.
class TerminalMode : public QObject
{
    Q_OBJECT
public:
    TerminalMode(TerminalSession& session, WindowEvents& events, const TerminalPlace& place,
                 QObject* parent);

    // Applies the checked state of Menu_Zobrazit_Terminal.
    void Menu_Zobrazit_TerminalExecute();

    TerminalView* COMTerminal;
    QLabel* Panel_PozastavenoTerminal;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void disableDataActions();
    void restoreDataActions();

    TerminalSession& m_session;
    TerminalPlace m_place;
    // The state each data action returns to: the one it had when the mode went on, or the one
    // another part of the program gave it meanwhile.
    QHash<QAction*, bool> m_enabledAfter;
    QList<QMetaObject::Connection> m_watches;
    bool m_switching = false;
};

// Creates the terminal session of the device and its mode (children of owner); what Enter sends
// and the local echo are read from the communication settings in force. Listening to two ports
// the program sends nothing: the terminal is off then.
void AttachTerminal(QObject& owner, SerialDevice& device, CapturePipeline& pipeline,
                    PortControl& control, CommSession& comm, WindowEvents& events,
                    const TerminalPlace& place);
