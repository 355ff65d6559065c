#include "protocols/widgets/ProtocolsAttach.h"

#include "app/core/AppDir.h"
#include "app/core/IniFile.h"
#include "app/widgets/THlavni.h"
#include "capture/core/CapturePipeline.h"
#include "protocols/widgets/TFrm_Protokoly.h"

// Qt
#include <QAction>

TFrm_Protokoly* AttachProtocols(THlavni& window)
{
    auto* frm = new TFrm_Protokoly(&window);
    const bool present = App::ProgramSettings().readBool(QStringLiteral("Booleans"),
                                                         QStringLiteral("ShowProtocols"), false);
    QAction* action = window.Menu_Nastroje_Protokoly;
    action->setEnabled(true);
    action->setVisible(present);
    window.ToolBar_ProtokolySeparator->setVisible(present);
    QObject::connect(action, &QAction::triggered, frm, [frm, action] {
        frm->toggleShown();
        action->setChecked(frm->isVisible());
    });
    QObject::connect(frm, &TFrm_Protokoly::shownChanged, action, &QAction::setChecked);
    frm->setPaused(window.pipeline().Paused());
    QObject::connect(&window, &THlavni::pausedChanged, frm, &TFrm_Protokoly::setPaused);
    QObject::connect(&window, &THlavni::formClosing, frm, &QWidget::hide);
    return frm;
}
