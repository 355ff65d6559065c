/*
 * Joins the automatic replies and the script host to the window's actions, the serial device and
 * the profiles. Opening the device loads the script and closing it stops the script; a change of
 * the profiles' values reloads the reply rows. Rows travel from the ini file to the responder and
 * from there to the dialog, and on saving back to both the file and the responder. The script's
 * messages go through the host's signals to the output window.
 */
#include "scripting/widgets/ScriptingAttach.h"

#include "base/core/AppDir.h"
#include "base/core/IniFile.h"
#include "port/core/CommSession.h"
#include "port/core/CommStart.h"
#include "port/core/PortProfiles.h"
#include "port/device/SerialDevice.h"
#include "scripting/core/AutoReply.h"
#include "scripting/core/ScriptHost.h"
#include "scripting/widgets/TDlg_AutoReply.h"
#include "scripting/widgets/TDlg_ScriptOutput.h"

// Qt
#include <QAction>
#include <QDir>

namespace {

QString rowsFile()
{
    return App::SideFilePath(QStringLiteral("AutoReply.ini"));
}

} // namespace

ScriptingModule::ScriptingModule(QWidget& window, CapturePipeline& pipeline, CommSession& session,
                                 SerialDevice& device, const ScriptingActions& actions)
    : QObject(&window), m_session(session), m_device(device), m_actions(actions),
      m_responder(new AutoResponder(pipeline, session.composer(), this)),
      m_host(new ScriptHost(pipeline, session.composer(), this)),
      m_rowsDialog(new TDlg_AutoReply(&window)), m_output(new TDlg_ScriptOutput(&window))
{
    setObjectName(QStringLiteral("ScriptingModule"));
    loadRows();
    connect(&session.profiles(), &PortProfiles::valuesChanged, this, &ScriptingModule::loadRows);
    // The table is filled from the responder each time the action is triggered, so edits that were
    // not saved are replaced.
    connect(actions.autoReplies, &QAction::triggered, m_rowsDialog, [this] {
        m_rowsDialog->setRows(m_session.profiles().chosen(), m_responder->rows());
        m_rowsDialog->show();
        m_rowsDialog->raise();
    });
    connect(m_rowsDialog, &TDlg_AutoReply::saveRequested, this,
            [this](const QList<AutoReplyRow>& rows) {
                // The file keeps the rows for later loads; handing them to the responder as well
                // puts them into use without reading the file again.
                IniFile ini(rowsFile(), IniFile::Utf8::WhenValid);
                AutoReply::Save(ini, m_session.profiles().chosen(), rows);
                m_responder->setRows(rows);
            });

    connect(&device, &SerialDevice::afterOpen, this, &ScriptingModule::loadScript);
    connect(&device, &SerialDevice::afterClose, m_host, &ScriptHost::stop);
    connect(actions.reloadScript, &QAction::triggered, this, &ScriptingModule::loadScript);
    connect(actions.output, &QAction::triggered, m_output, [this] {
        m_output->show();
        m_output->raise();
    });
    connect(m_host, &ScriptHost::logged, m_output, &TDlg_ScriptOutput::addLine);
    connect(m_host, &ScriptHost::failed, m_output, &TDlg_ScriptOutput::addError);
    connect(m_host, &ScriptHost::verdict, m_output, &TDlg_ScriptOutput::showVerdict);
    // Reloading makes sense only with an open device and a script name, so this is worked out
    // again whenever either may have changed.
    const auto enableReload = [this] {
        m_actions.reloadScript->setEnabled(m_device.isOpen() && !scriptFile().isEmpty());
    };
    connect(&device, &SerialDevice::afterOpen, actions.reloadScript, enableReload);
    connect(&device, &SerialDevice::afterClose, actions.reloadScript, enableReload);
    connect(&session.profiles(), &PortProfiles::valuesChanged, actions.reloadScript, enableReload);
    // Sets the state for now, since the signals above report only later changes.
    enableReload();
    // Opened at start, before this module was built: loaded once the program runs, when all
    // that shows the script's output is connected.
    if (device.isOpen())
        QMetaObject::invokeMethod(this, &ScriptingModule::loadScript, Qt::QueuedConnection);
    actions.autoReplies->setEnabled(true);
    actions.output->setEnabled(true);
}

QString ScriptingModule::scriptFile() const
{
    // A script from the command line wins over the profile's. An empty name is returned as it is
    // and means no script: otherwise the relative-path step would turn it into a path.
    const QString& given = CommStart::Options().script;
    const QString name = given.isEmpty() ? m_session.profiles().values().script : given;
    if (name.isEmpty() || QDir::isAbsolutePath(name))
        return name;
    return App::SideFilePath(name);
}

void ScriptingModule::loadRows()
{
    m_responder->setRows(AutoReply::Load(IniFile(rowsFile(), IniFile::Utf8::WhenValid),
                                         m_session.profiles().chosen()));
}

// The result of load() is not needed here, because a failure reaches the output window through the
// failed signal. With no script chosen nothing is loaded, and one already running is left alone.
void ScriptingModule::loadScript()
{
    if (const QString file = scriptFile(); !file.isEmpty())
        m_host->load(file);
}
