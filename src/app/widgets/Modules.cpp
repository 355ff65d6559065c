/*
 * Passes the main window to the data files, then to the info module.
 */
#include "app/widgets/Modules.h"

#include "app/widgets/THlavni.h"
#include "capture/widgets/DataFilesAttach.h"
#include "info/widgets/InfoAttach.h"

void AttachModules(THlavni& window)
{
    Q_UNUSED(window);
    AttachDataFiles(window);
    AttachInfo(window);
}
