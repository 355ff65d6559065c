#include "port/widgets/PortAttach.h"

#include "app/widgets/THlavni.h"
#include "port/core/PortControl.h"
#include "port/core/Terminal.h"
#include "port/widgets/PortGroup.h"
#include "port/widgets/TerminalMode.h"

// Qt
#include <QHBoxLayout>

void AttachPortControl(THlavni& window)
{
    SerialDevice* device = window.device();
    if (!device)
        return; // a window without a port
    auto* control = new PortControl(*device, window.pipeline(), &window);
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
}
