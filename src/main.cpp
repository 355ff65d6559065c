#include "analysis/core/FramesCommand.h"
#include "app/THlavni.h"
#include "base/core/AppDir.h"
#include "base/core/Application.h"
#include "base/core/Dialogs.h"
#include "base/core/InstanceLock.h"
#include "base/core/TerminationSignals.h"
#include "base/widgets/SerScopeApplication.h"
#include "base/widgets/WidgetDialogs.h"
#include "diagnostics/core/TVOXApplication.h"
#include "diagnostics/core/TVOXWindows.h"
#include "diagnostics/widgets/TVOXDebug.h"
#include "port/device/PortDevice.h"

// Qt
#include <QTimer>
// std
#include <memory>

int main(int argc, char* argv[])
{
    // "--frames FILE.SSC" prints the frame list and ends, before any window or lock exists.
    if (const auto code = Analysis::RunFramesCommand(argc, argv))
        return *code;
    SerScopeApplication app(argc, argv);
    // Connected before anything can show a dialog: a termination request ends the program
    // also while a start-up message or the error report is open. exit() ends every running
    // event loop, those of modal dialogs included, and makes later ones return at once.
    TerminationSignals termination;
    THlavni* mainWindow = nullptr;
    bool terminated = false;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app,
                     [&mainWindow, &terminated] {
                         terminated = true;
                         if (mainWindow)
                             mainWindow->FormClose();
                         QCoreApplication::exit(0);
                     });
    App::SetApplicationTitle();
    App::InstallQtTranslation();
    WidgetDialogs dialogs;
    SetDialogProvider(&dialogs);

    // SERSCOPE_APPDIR names another program folder (tests, portable set-ups).
    App::SetAppDir(App::DetermineAppDir(
        qEnvironmentVariable("SERSCOPE_APPDIR", QCoreApplication::applicationDirPath())));
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // The application log starts before any window; destroyed last, it writes the stop block.
    TVOXApplication diagnostics(arguments, QCoreApplication::applicationFilePath(), App::AppDir(),
                                TVOXWindows::Read());
    TVOXDebug debug(diagnostics);
    if (terminated)
        return 0;

    InstanceLock lock;
    if (lock.acquire(QStringLiteral("SerScope")) == InstanceLock::Result::HeldByAnother) {
        MessageDialog(QStringLiteral("Aplikace je již spuštěná! Nelze spouštět více instancí této "
                                     "aplikace!"),
                      MsgKind::Error, mbOk);
        return 0;
    }
    App::OpenProgramSettings();

    PortDevice device;
    // An error while the main window is created is outside any event handler: it is reported
    // here and ends the program (the log still gets its stop block).
    std::unique_ptr<THlavni> created;
    try {
        created = std::make_unique<THlavni>(&device);
    } catch (...) {
        App::ReportEscapedError(std::current_exception(), nullptr);
        return 1;
    }
    // Destroying the window removes the capture store.
    if (terminated)
        return 0;
    THlavni& window = *created;
    mainWindow = &window;
    QStringList params;
    for (const QString& argument : arguments) {
        if (!TVOXApplication::IsLogSwitch(argument))
            params.append(argument);
    }
    window.CommandLineParams = params;
    window.show();
    QCoreApplication::processEvents();
    if (terminated) // exec() would start a new loop
        return 0;
    if (!params.isEmpty())
        window.Tim_LoadFileAfterStart->start();
    return app.exec();
}
