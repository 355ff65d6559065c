#include "app/core/AppDir.h"
#include "app/core/Dialogs.h"
#include "app/core/InstanceLock.h"
#include "app/core/TerminationSignals.h"
#include "app/widgets/THlavni.h"
#include "app/widgets/WidgetDialogs.h"

// Qt
#include <QApplication>
#include <QTimer>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Installed first: a termination request that comes during start-up waits for the loop.
    TerminationSignals termination;
    QApplication::setApplicationName(QStringLiteral("Serialscope"));
    QApplication::setApplicationDisplayName(QStringLiteral("Serialscope"));
    WidgetDialogs dialogs;
    SetDialogProvider(&dialogs);

    InstanceLock lock;
    if (lock.acquire(QStringLiteral("SerScope")) == InstanceLock::Result::HeldByAnother) {
        MessageDialog(QStringLiteral("Aplikace je již spuštěná! Nelze spouštět více instancí této "
                                     "aplikace!"),
                      MsgKind::Error, mbOk);
        return 0;
    }

    // SERSCOPE_APPDIR names another program folder (tests, portable set-ups).
    App::SetAppDir(App::DetermineAppDir(
        qEnvironmentVariable("SERSCOPE_APPDIR", QCoreApplication::applicationDirPath())));
    App::OpenProgramSettings();

    THlavni window(nullptr);
    QStringList params = QCoreApplication::arguments().mid(1);
    window.CommandLineParams = params;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app, [&window] {
        window.FormClose();
        QCoreApplication::quit();
    });
    window.show();
    QCoreApplication::processEvents();
    if (!params.isEmpty())
        window.Tim_LoadFileAfterStart->start();
    return app.exec();
}
