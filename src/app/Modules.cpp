#include "app/Modules.h"

#include "analysis/widgets/AnalysisAttach.h"
#include "analysis/widgets/SearchAttach.h"
#include "app/THlavni.h"
#include "capture/widgets/DataFilesAttach.h"
#include "info/widgets/InfoAttach.h"
#include "port/widgets/PortAttach.h"
#include "port/widgets/SendingAttach.h"
#include "protocols/widgets/ProtocolsAttach.h"

void AttachModules(THlavni& window)
{
    AttachPortControl(window);
    AttachSending(window);
    AttachDataFiles(window);
    AttachInfo(window);
    AttachProtocols(window);
    AttachAnalysis(window);
    AttachSearch(window);
}
