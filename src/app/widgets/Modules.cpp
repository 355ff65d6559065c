#include "app/widgets/Modules.h"

#include "app/widgets/THlavni.h"

void AttachModules(THlavni& window)
{
    Q_UNUSED(window);
}
