#include "app/CommandLineRun.h"

#include "app/THlavni.h"
#include "base/core/AppDir.h"
#include "base/core/Application.h"
#include "base/core/Dialogs.h"
#include "base/core/HeadlessDialogs.h"
#include "base/core/IniFile.h"
#include "capture/core/CapturePipeline.h"
#include "capture/core/TextLog.h"
#include "diagnostics/widgets/TVOXDebug.h"
#include "diagnostics/widgets/TfmVOXException.h"
#include "port/core/CommSettings.h"
#include "port/core/CommStart.h"
#include "port/device/SerialDevice.h"
#include "scripting/core/ScriptHost.h"

// Qt
#include <QAction>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
// std
#include <cstdio>

namespace {

QString profilesFile()
{
    return App::AppDir() + QStringLiteral("PortProfiles.INI");
}

void printLine(FILE* stream, const QString& line)
{
    std::fprintf(stream, "%s\n", line.toUtf8().constData());
    std::fflush(stream);
}

} // namespace

CommandLine ReadCommandLine(int argc, char* argv[])
{
    // Only reads: the program's own application object comes once the command line is known.
    int count = argc;
    QCoreApplication reader(count, argv);
    App::InstallQtTranslation();
    return ParseCommandLine(QCoreApplication::arguments(), Comm::NumberedBaudRates());
}

void CommandLineRun::ChoosePlatform(const CommandLineOptions& options)
{
    if (options.headless)
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

CommandLineRun::CommandLineRun(const CommandLineOptions& options) : m_options(options)
{
    if (!options.headless)
        return;
    m_dialogs = std::make_unique<HeadlessDialogs>();
    // The user of the window keeps their settings.
    IniFile::SetWritesSuppressed(true);
}

CommandLineRun::~CommandLineRun()
{
    if (m_options.headless)
        IniFile::SetWritesSuppressed(false);
}

void CommandLineRun::reportErrorsTo(TVOXDebug& debug) const
{
    if (!m_options.headless)
        return;
    // The report is in the log already; its dialog is not shown.
    debug.showModal = [](TfmVOXException& report) {
        printLine(stderr, QStringLiteral("SerScope: ") + report.LAB_Typ->text() +
                              QStringLiteral(": ") + report.Memo_Zprava->toPlainText());
    };
}

std::optional<int> CommandLineRun::prepare()
{
    const CommandLineOptions& o = m_options;
    QString profile;
    if (!o.profile.isEmpty()) {
        profile = CommStart::FindProfile(IniFile(profilesFile()), o.profile);
        if (profile.isEmpty()) {
            PrintCommandLineOutcome(
                CommandLineError(QStringLiteral("Předvolba '%1' v souboru %2 neexistuje.")
                                     .arg(o.profile, profilesFile())));
            return 2;
        }
    }
    if (o.headless) {
        m_port =
            o.port.isEmpty() ? Comm::ProfilePortName(IniFile(profilesFile()), profile) : o.port;
        if (m_lock.acquire(InstanceLock::PortLockName(m_port)) ==
            InstanceLock::Result::HeldByAnother) {
            MessageDialog(
                QStringLiteral("Port %1 už zaznamenává jiná instance programu.").arg(m_port),
                MsgKind::Error, mbOk);
            return 1;
        }
    } else if (m_lock.acquire(QStringLiteral("SerScope")) == InstanceLock::Result::HeldByAnother) {
        MessageDialog(QStringLiteral("Aplikace je již spuštěná! Nelze spouštět více instancí této "
                                     "aplikace!"),
                      MsgKind::Error, mbOk);
        return 0;
    }
    App::OpenProgramSettings();
    // A headless run records: its port opens at start.
    CommStart::SetOptions(
        {profile, o.port, o.baudRate, !o.port.isEmpty() || o.headless, o.reconnect, o.script});
    return std::nullopt;
}

QString CommandLineRun::storeFile() const
{
    if (!m_options.headless)
        return {};
    // The port's own file: the window's $DATA$.TMP and other ports' stores stay apart.
    // Named after the device as its lock is: "/dev/ttyUSB0" gives $DATA$_dev_ttyUSB0.TMP.
    QString name = InstanceLock::PortLockName(m_port);
    name.remove(0, name.indexOf(u':') + 1);
    for (QChar& c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'.' && c != u'-')
            c = u'_';
    }
    while (name.startsWith(u'_'))
        name.remove(0, 1);
    if (name.size() > 100)
        name = QString::fromLatin1(
            QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex());
    return App::AppDir() + QStringLiteral("$DATA$_") + name + QStringLiteral(".TMP");
}

namespace {

// A headless run's script: its log lines go to stdout, its errors to stderr, and its verdict
// ends the run (exit 0 for pass, 4 for fail) once the blocks received until then are stored.
void reportScript(ScriptHost& script, THlavni& window)
{
    QObject::connect(&script, &ScriptHost::logged, &window,
                     [](const QString& line) { printLine(stdout, line); });
    QObject::connect(&script, &ScriptHost::failed, &window,
                     [](const QString& message) { printLine(stderr, message); });
    QObject::connect(
        &script, &ScriptHost::verdict, &window, [&window](bool passed, const QString& text) {
            printLine(stdout, (passed ? QStringLiteral("PASS") : QStringLiteral("FAIL")) +
                                  (text.isEmpty() ? QString() : QStringLiteral(": ") + text));
            // Not from inside the script's handler, which is still running.
            QMetaObject::invokeMethod(
                &window,
                [&window, passed] {
                    QCoreApplication::exit(passed ? 0 : 4);
                    CommandLineRun::StoreLastBlocks(window);
                    window.FormClose();
                },
                Qt::QueuedConnection);
        });
}

} // namespace

std::optional<int> CommandLineRun::start(THlavni& window)
{
    const CommandLineOptions& o = m_options;
    if (!o.textLog.isEmpty()) {
        m_textLog = std::make_unique<TextLog>(window.pipeline());
        if (QString reason; !m_textLog->open(o.textLog, &reason)) {
            MessageDialog(QStringLiteral("Do souboru %1 nelze zapisovat textový výpis: %2")
                              .arg(o.textLog, reason),
                          MsgKind::Error, mbOk);
            if (o.headless)
                return 1;
        }
    }
    if (o.maxStoreMiB >= 0)
        window.pipeline().setMaxStoreMiB(o.maxStoreMiB);
    // Unattended, storing goes on by itself once a write succeeds again.
    if (o.headless || o.reconnect)
        window.pipeline().setRetryStoring(true);
    if (!o.headless)
        return std::nullopt;
    // No news dialog; its version stays unwritten with everything else.
    window.TimerAfterStart->stop();
    if (ScriptHost* script = window.scriptHost)
        reportScript(*script, window);
    // The open failure has been written; with reconnect the port would be awaited instead.
    if (CommStart::State() == PortStartState::Closed)
        return 1;
    return std::nullopt;
}

void CommandLineRun::startTasks(THlavni& window) const
{
    if (window.CommandLineParams.isEmpty())
        return;
    if (!m_options.headless && m_options.record.isEmpty()) {
        window.Tim_LoadFileAfterStart->start();
        return;
    }
    window.Tim_LoadFileAfterStart->start(0);
    if (!m_options.headless)
        return;
    // The task reports a recording that cannot start as an error and goes on; a headless run
    // ends then. The check's timer fires after the task's.
    QTimer::singleShot(10, &window, [&window] {
        if (!window.Menu_Soubor_ZaznamenavatPrubeh->isChecked())
            QCoreApplication::exit(1);
    });
}

void CommandLineRun::StoreLastBlocks(THlavni& window)
{
    // What the port has delivered is read first.
    if (SerialDevice* device = window.device())
        device->collectInput();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    window.pipeline().flush();
}
