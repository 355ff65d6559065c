/*
 * Creates the information windows as children of the given window and connects the actions and
 * window events to them. The about box and the report window are made at once, the news dialog on
 * first use. A due news event triggers the news action, so the menu and the event open the same
 * dialog.
 */
#include "info/widgets/InfoAttach.h"

#include "base/widgets/WindowEvents.h"
#include "diagnostics/core/TVOXApplication.h"
#include "diagnostics/widgets/TVOXDebug.h"
#include "info/widgets/TDlg_About.h"
#include "info/widgets/TDlg_Changes.h"
#include "info/widgets/TDlg_ReportBug.h"

// Qt
#include <QAction>
#include <QPointer>

void AttachInfo(QWidget& window, WindowEvents& events, const InfoActions& actions)
{
    // Both dialogs are application-modal; they are shown without a nested event loop.
    auto* about = new TDlg_About(&window);
    QObject::connect(actions.about, &QAction::triggered, about, [about] {
        about->show();
        about->raise();
    });

    // The news dialog is created the first time it is needed.
    QObject::connect(actions.news, &QAction::triggered, &window,
                     [&window, changes = QPointer<TDlg_Changes>()]() mutable {
                         // The pointer lives in the connection and turns null if the dialog is
                         // destroyed, so the next trigger builds a new one.
                         if (!changes)
                             changes = new TDlg_Changes(&window);
                         changes->show();
                         changes->raise();
                     });
    QObject::connect(&events, &WindowEvents::newsDue, actions.news, &QAction::trigger);
    actions.about->setEnabled(true);
    actions.news->setEnabled(true);

    // With no application instance the report action is neither connected nor enabled here.
    if (TVOXApplication* app = TVOXApplication::instance()) {
        auto* report = new TDlg_ReportBug(*app, &window);
        QObject::connect(actions.report, &QAction::triggered, report, [report] {
            report->show();
            report->raise();
            report->activateWindow();
        });
        actions.report->setEnabled(true);
    }
    if (TVOXDebug* debug = TVOXDebug::instance())
        QObject::connect(&events, &WindowEvents::closingDown, debug, &TVOXDebug::setClosingDown);
}
