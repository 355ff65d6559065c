#include "app/CommandLineRun.h"
#include "app/THlavni.h"
#include "base/core/AppDir.h"
#include "base/core/Application.h"
#include "base/core/Dialogs.h"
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
#include <utility>

int main(int argc, char* argv[])
{
    // The help, the version and a bad command line need no display and touch no file.
    const CommandLine commandLine = ReadCommandLine(argc, argv);
    if (commandLine.outcome != CommandLine::Outcome::Run) {
        PrintCommandLineOutcome(commandLine);
        return commandLine.exitCode();
    }
    const CommandLineOptions& options = commandLine.options;
    CommandLineRun::ChoosePlatform(options);

    SerScopeApplication app(argc, argv);
    // Connected before anything can show a dialog: a termination request ends the program
    // also while a start-up message or the error report is open. exit() ends every running
    // event loop, those of modal dialogs included, and makes later ones return at once.
    TerminationSignals termination;
    THlavni* mainWindow = nullptr;
    bool terminated = false;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app,
                     [&mainWindow, &terminated] {
                         if (std::exchange(terminated, true))
                             return;
                         QCoreApplication::exit(0);
                         if (mainWindow) {
                             CommandLineRun::StoreLastBlocks(*mainWindow);
                             mainWindow->FormClose();
                         }
                     });
    App::SetApplicationTitle();
    App::InstallQtTranslation();
    WidgetDialogs dialogs;
    SetDialogProvider(&dialogs);
    CommandLineRun run(options);

    // SERSCOPE_APPDIR names another program folder (tests, portable set-ups).
    App::SetAppDir(App::DetermineAppDir(
        qEnvironmentVariable("SERSCOPE_APPDIR", QCoreApplication::applicationDirPath())));
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // The application log starts before any window; destroyed last, it writes the stop block.
    TVOXApplication diagnostics(arguments, QCoreApplication::applicationFilePath(), App::AppDir(),
                                TVOXWindows::Read());
    TVOXDebug debug(diagnostics);
    run.reportErrorsTo(debug);
    if (terminated)
        return 0;
    if (const std::optional<int> refused = run.prepare())
        return *refused;

    PortDevice device;
    // An error while the main window is created is outside any event handler: it is reported
    // here and ends the program (the log still gets its stop block).
    std::unique_ptr<THlavni> created;
    try {
        created = std::make_unique<THlavni>(&device, nullptr, run.storeFile());
    } catch (...) {
        App::ReportEscapedError(std::current_exception(), nullptr);
        return 1;
    }
    // Destroying the window removes the capture store.
    if (terminated)
        return 0;
    THlavni& window = *created;
    mainWindow = &window;
    window.CommandLineParams = options.startParams();
    if (const std::optional<int> failed = run.start(window))
        return *failed;
    if (!options.headless) {
        window.show();
        QCoreApplication::processEvents();
    }
    if (terminated) // exec() would start a new loop
        return 0;
    run.startTasks(window);
    return app.exec();
}
