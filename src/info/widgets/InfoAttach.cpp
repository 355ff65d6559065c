#include "info/widgets/InfoAttach.h"

#include "app/THlavni.h"
#include "diagnostics/core/TVOXApplication.h"
#include "diagnostics/widgets/TVOXDebug.h"
#include "info/widgets/TDlg_About.h"
#include "info/widgets/TDlg_Changes.h"
#include "info/widgets/TDlg_ReportBug.h"

// Qt
#include <QAction>

void AttachInfo(THlavni& window)
{
    // Both dialogs are application-modal; they are shown without a nested event loop.
    auto* about = new TDlg_About(&window);
    QObject::connect(window.Menu_Napoveda_About, &QAction::triggered, about, [about] {
        about->show();
        about->raise();
    });

    // The news dialog is created the first time it is needed.
    QObject::connect(window.Menu_Napoveda_Novinky, &QAction::triggered, &window, [&window] {
        auto* changes = window.findChild<TDlg_Changes*>();
        if (!changes)
            changes = new TDlg_Changes(&window);
        changes->show();
        changes->raise();
    });
    QObject::connect(&window, &THlavni::newsDue, window.Menu_Napoveda_Novinky, &QAction::trigger);
    window.Menu_Napoveda_About->setEnabled(true);
    window.Menu_Napoveda_Novinky->setEnabled(true);

    if (TVOXApplication* app = TVOXApplication::instance()) {
        auto* report = new TDlg_ReportBug(*app, &window);
        QObject::connect(window.Menu_Nastroje_ReportBug, &QAction::triggered, report, [report] {
            report->show();
            report->raise();
            report->activateWindow();
        });
        window.Menu_Nastroje_ReportBug->setEnabled(true);
    }
    if (TVOXDebug* debug = TVOXDebug::instance())
        QObject::connect(&window, &THlavni::closingDown, debug, &TVOXDebug::setClosingDown);
}
