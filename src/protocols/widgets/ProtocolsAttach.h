#pragma once

class CapturePipeline;
class QAction;
class QWidget;
class SendComposer;
class TFrm_Protokoly;
class WindowEvents;

// The action that shows the protocol window and its tool-bar separator.
struct ProtocolsActions
{
    QAction* toggle;    // Menu_Nastroje_Protokoly
    QAction* separator; // ToolBar_ProtokolySeparator
};

// Creates the protocol window (hidden, over the window) and wires it: the action and its
// tool-bar separator, present only with [Booleans] ShowProtocols, toggle the window and are
// checked while it is shown; sending and copying follow the pause; closing the main window
// closes it. Frames are sent and copied through the send composer, when there is one.
TFrm_Protokoly* AttachProtocols(QWidget& window, const CapturePipeline& pipeline,
                                SendComposer* composer, WindowEvents& events,
                                const ProtocolsActions& actions);
