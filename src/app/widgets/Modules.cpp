#include "app/widgets/Modules.h"

#include "app/widgets/THlavni.h"
#include "capture/widgets/DataFilesAttach.h"

void AttachModules(THlavni& window)
{
    Q_UNUSED(window);
    AttachDataFiles(window);
}
