#include "port/widgets/SendingAttach.h"

#include "app/THlavni.h"
#include "base/core/AppDir.h"
#include "port/core/CommSession.h"
#include "port/core/PortControl.h"
#include "port/widgets/SendGroup.h"
#include "port/widgets/TDlg_NelzeVyslat.h"
#include "port/widgets/TDlg_SetComm.h"

// Qt
#include <QAction>
#include <QGroupBox>
#include <QLayout>

void AttachSending(THlavni& window)
{
    auto* portControl = window.findChild<PortControl*>();
    if (!portControl || !window.device())
        return; // a window without a port
    auto* session =
        new CommSession(*window.device(), window.pipeline(), *portControl, App::ProgramSettings(),
                        App::AppDir() + QStringLiteral("PortProfiles.INI"), &window);

    // The sending group's part of the main window's creation.
    session->composer().LoadSettings(App::AppDir());
    window.GroupBox1Host->layout()->addWidget(new SendGroup(session->composer(), &window));
    QObject::connect(portControl, &PortControl::twoPortChanged, &session->composer(),
                     [portControl, session] {
                         session->composer().setSendingBlocked(portControl->sendingBlockedHint());
                     });

    // The program's dialogs, in their order of creation.
    new TDlg_NelzeVyslat(session->restrictions(), &window);
    auto* settings = new TDlg_SetComm(*session, &window);
    QObject::connect(window.Menu_Nastaveni_Komunikace, &QAction::triggered, settings,
                     [settings] { settings->exec(); });
    window.Menu_Nastaveni_Komunikace->setEnabled(true);
    QObject::connect(
        session, &CommSession::groupCaptionChanged, &window, [&window](const QString& caption) {
            if (auto* group = window.findChild<QGroupBox*>(QStringLiteral("GroupBox2")))
                group->setTitle(caption);
        });
    session->StartUp();
}
