/*
 * Assembles the sending side of the main window around one CommSession. The settings are loaded
 * first, then the sending group and the two dialogs are created and connected. StartUp() comes
 * last, so that what it signals reaches controls that already listen. The session is a child of
 * owner, so the returned reference holds only as long as owner lives.
 */
#include "port/widgets/SendingAttach.h"

#include "base/core/AppDir.h"
#include "port/core/CommSession.h"
#include "port/core/PortControl.h"
#include "port/widgets/PortGroup.h"
#include "port/widgets/SendGroup.h"
#include "port/widgets/TDlg_NelzeVyslat.h"
#include "port/widgets/TDlg_SetComm.h"

// Qt
#include <QAction>
#include <QLayout>

CommSession& AttachSending(QObject& owner, SerialDevice& device, CapturePipeline& pipeline,
                           const PortModule& port, const SendingPlace& place)
{
    PortControl& control = port.control;
    auto* session = new CommSession(device, pipeline, control, App::ProgramSettings(),
                                    App::AppDir() + QStringLiteral("PortProfiles.INI"), &owner);

    // The sending group's part of the main window's creation.
    session->composer().LoadSettings(App::AppDir());
    // The layout moves the group under the host widget, which must already have a layout here, as
    // the pointer is used unchecked.
    place.host->layout()->addWidget(new SendGroup(session->composer(), place.parent));
    QObject::connect(&control, &PortControl::twoPortChanged, &session->composer(),
                     [&control, session] {
                         session->composer().setSendingBlocked(control.sendingBlockedHint());
                     });

    // The program's dialogs, in their order of creation.
    new TDlg_NelzeVyslat(session->restrictions(), place.parent);
    auto* settings = new TDlg_SetComm(*session, place.parent);
    QObject::connect(place.settings, &QAction::triggered, settings,
                     [settings] { settings->exec(); });
    place.settings->setEnabled(true);
    QObject::connect(session, &CommSession::groupCaptionChanged, &port.group, &PortGroup::setTitle);
    session->StartUp();
    return *session;
}
