#pragma once

#include "port/widgets/PortAttach.h"

class CommSession;
class QWidget;

// Where the sending group goes, and the action that opens the communication settings.
struct SendingPlace
{
    QWidget* parent; // the dialogs' parent
    QWidget* host;   // holds the sending group while the capture runs
    QAction* settings;
};

// Creates the communication session over the port (a child of owner) with the sending group,
// the waiting dialog and the communication settings dialog, loads the sending settings,
// applies the last port profile and reopens the port when it was open at the last exit.
CommSession& AttachSending(QObject& owner, SerialDevice& device, CapturePipeline& pipeline,
                           const PortModule& port, const SendingPlace& place);
