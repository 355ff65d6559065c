/*
 * Creates the protocol window as a child of the main window and connects the two. Frames reach the
 * send composer through a small adapter; without a composer no send target is set. The present
 * pause state is copied once, and from then on signals carry the pause, the closing and the shown
 * state across.
 */
#include "protocols/widgets/ProtocolsAttach.h"

#include "base/core/AppDir.h"
#include "base/core/IniFile.h"
#include "base/widgets/WindowEvents.h"
#include "capture/core/CapturePipeline.h"
#include "port/core/SendComposer.h"
#include "protocols/core/ProtocolSendTarget.h"
#include "protocols/widgets/TFrm_Protokoly.h"

// Qt
#include <QAction>

namespace {

// The protocol window's frames go through the composer's single send path.
class ComposerSendTarget : public QObject, public ProtocolSendTarget
{
public:
    ComposerSendTarget(SendComposer& composer, QObject* parent)
        : QObject(parent), m_composer(composer)
    {}
    void sendHex(const QString& hex) override { m_composer.SendOnRequest(hex, false, true); }
    void copyToComposer(const QString& frameHex) override { m_composer.fillFromProtocol(frameHex); }

private:
    // Only a reference, so the composer must outlive this object.
    SendComposer& m_composer;
};

} // namespace

TFrm_Protokoly* AttachProtocols(QWidget& window, const CapturePipeline& pipeline,
                                SendComposer* composer, WindowEvents& events,
                                const ProtocolsActions& actions)
{
    auto* frm = new TFrm_Protokoly(&window);
    if (composer) {
        // As a child of frm, the target is deleted together with it.
        frm->setSendTarget(new ComposerSendTarget(*composer, frm));
        QObject::connect(composer, &SendComposer::changed, frm,
                         [frm, composer] { frm->setSendBlocked(composer->sendingBlocked()); });
    }
    const bool present = App::ProgramSettings().readBool(QStringLiteral("Booleans"),
                                                         QStringLiteral("ShowProtocols"), false);
    QAction* action = actions.toggle;
    action->setEnabled(true);
    action->setVisible(present);
    actions.separator->setVisible(present);
    QObject::connect(action, &QAction::triggered, frm, [frm, action] {
        frm->toggleShown();
        // A click flips the tick of a checkable action by itself. Restoring a minimised window
        // sends no shownChanged, so without this line the action would lose its tick although the
        // window is shown.
        action->setChecked(frm->isVisible());
    });
    QObject::connect(frm, &TFrm_Protokoly::shownChanged, action, &QAction::setChecked);
    // The signal connected below tells only of later changes, so the current state is taken over
    // first.
    frm->setPaused(pipeline.Paused());
    QObject::connect(&events, &WindowEvents::pausedChanged, frm, &TFrm_Protokoly::setPaused);
    QObject::connect(&events, &WindowEvents::formClosing, frm, &QWidget::hide);
    return frm;
}
