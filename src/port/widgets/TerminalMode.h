#pragma once

// Qt
#include <QHash>
#include <QObject>

class QAction;
class QLabel;
class TerminalSession;
class TerminalView;
class THlavni;

// TerminalMode of the main window: the terminal view over the capture views, the notice over
// the paused panel, and the actions that have nothing to work on meanwhile.
class TerminalMode : public QObject
{
    Q_OBJECT
public:
    TerminalMode(THlavni& window, TerminalSession& session);

    // Applies the checked state of Menu_Zobrazit_Terminal.
    void Menu_Zobrazit_TerminalExecute();

    TerminalView* COMTerminal;
    QLabel* Panel_PozastavenoTerminal;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void disableDataActions();
    void restoreDataActions();

    THlavni& m_window;
    TerminalSession& m_session;
    QWidget* m_pausePanel = nullptr;
    QList<QAction*> m_dataActions;
    // The state each data action returns to: the one it had when the mode went on, or the one
    // another part of the program gave it meanwhile.
    QHash<QAction*, bool> m_enabledAfter;
    QList<QMetaObject::Connection> m_watches;
    bool m_switching = false;
};
