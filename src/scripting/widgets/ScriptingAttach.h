#pragma once

// Qt
#include <QObject>
#include <QString>

class AutoResponder;
class CapturePipeline;
class CommSession;
class QAction;
class QWidget;
class ScriptHost;
class SerialDevice;
class TDlg_AutoReply;
class TDlg_ScriptOutput;

// The actions of the automatic replies and scripts.
struct ScriptingActions
{
    QAction* autoReplies;  // Menu_Nastroje_AutoOdpovedi
    QAction* output;       // Menu_Nastroje_VystupSkriptu
    QAction* reloadScript; // Menu_Nastroje_ZnovuNacistSkript
};

// The automatic replies of the chosen profile (AutoReply.ini in the program folder) and the
// script run while the port is open: the profile's CPSET_Skript, or the command line's
// --script. A child of the window.
class ScriptingModule : public QObject
{
    Q_OBJECT
public:
    ScriptingModule(QWidget& window, CapturePipeline& pipeline, CommSession& session,
                    SerialDevice& device, const ScriptingActions& actions);

    [[nodiscard]] ScriptHost& host() const { return *m_host; }
    [[nodiscard]] AutoResponder& responder() const { return *m_responder; }
    // The script to run: the command line's, else the profile's; a relative name is taken from
    // the program folder.
    [[nodiscard]] QString scriptFile() const;

private:
    void loadRows();
    void loadScript();

    CommSession& m_session;
    SerialDevice& m_device;
    ScriptingActions m_actions;
    AutoResponder* m_responder;
    ScriptHost* m_host;
    TDlg_AutoReply* m_rowsDialog;
    TDlg_ScriptOutput* m_output;
};
