#include "port/widgets/PortAttach.h"

#include "app/THlavni.h"
#include "port/core/PortControl.h"
#include "port/core/Terminal.h"
#include "port/device/PortDevice.h"
#include "port/widgets/PortGroup.h"
#include "port/widgets/TerminalMode.h"

// Qt
#include <QAction>
#include <QHBoxLayout>

void AttachPortControl(THlavni& window)
{
    SerialDevice* device = window.device();
    if (!device)
        return; // a window without a port
    auto* control = new PortControl(*device, window.pipeline(), &window);
    control->setSecondDevice(new PortDevice(&window));
    window.TopLeftLayout->addWidget(
        new PortGroup(*control, window.Menu_Nastaveni_Komunikace, window.Panel_Top));

    // Closing the program keeps Booleans/Open as it was, so the port reopens at the next start.
    auto closeForExit = [control] {
        control->setKeepOpenFlag(true);
        control->ClosePort();
    };
    QObject::connect(&window, &THlavni::closingDown, control, closeForExit);
    QObject::connect(&window, &THlavni::formClosing, control, closeForExit);

    new TerminalMode(window, *new TerminalSession(*device, window.pipeline(), &window));
    // Listening to two ports the program sends nothing: no terminal.
    QAction* terminal = window.Menu_Zobrazit_Terminal;
    const QString terminalHint = terminal->toolTip();
    QObject::connect(control, &PortControl::twoPortChanged, terminal,
                     [control, terminal, terminalHint](bool open) {
                         if (open && terminal->isChecked())
                             terminal->trigger();
                         terminal->setEnabled(!open);
                         terminal->setToolTip(open ? control->sendingBlockedHint() : terminalHint);
                     });
}
