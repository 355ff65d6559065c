/*
 * Builds the port control and its group, then connects them to the window's events and to the
 * BREAK action. The control and the second device belong to owner; the connections capture the
 * pipeline by reference, so it must outlive them.
 */
#include "port/widgets/PortAttach.h"

#include "base/widgets/WindowEvents.h"
#include "capture/core/CapturePipeline.h"
#include "port/core/PortControl.h"
#include "port/device/PortDevice.h"
#include "port/widgets/PortGroup.h"

// Qt
#include <QAction>
#include <QBoxLayout>

PortModule AttachPortControl(QObject& owner, SerialDevice& device, CapturePipeline& pipeline,
                             WindowEvents& events, const PortPlace& place)
{
    auto* control = new PortControl(device, pipeline, &owner);
    control->setSecondDevice(new PortDevice(&owner));
    auto* group = new PortGroup(*control, place.settings, place.parent);
    place.layout->addWidget(group);

    // Closing the program keeps Booleans/Open as it was, so the port reopens at the next start.
    auto closeForExit = [control] {
        // Set before ClosePort, so that it already holds while the port closes.
        control->setKeepOpenFlag(true);
        control->ClosePort();
    };
    QObject::connect(&events, &WindowEvents::closingDown, control, closeForExit);
    QObject::connect(&events, &WindowEvents::formClosing, control, closeForExit);

    QAction* sendBreak = place.sendBreak;
    // The action's pointer is copied out of place, which need not exist any more when the lambda
    // runs.
    const auto enableBreak = [control, sendBreak, &pipeline] {
        sendBreak->setEnabled(control->breakAllowed() && !pipeline.Paused());
    };
    QObject::connect(sendBreak, &QAction::triggered, control, &PortControl::SendBreak);
    QObject::connect(control, &PortControl::statusChanged, sendBreak, enableBreak);
    QObject::connect(control, &PortControl::twoPortChanged, sendBreak, enableBreak);
    QObject::connect(&events, &WindowEvents::pausedChanged, sendBreak, enableBreak);
    // The signals report later changes; this sets the state to start with.
    enableBreak();
    return {*control, *group};
}
