#pragma once

class THlavni;
class TFrm_Protokoly;

// Creates the protocol window (hidden) and wires it to the main window: the action
// Menu_Nastroje_Protokoly and its tool-bar separator, present only with [Booleans]
// ShowProtocols, toggle the window and are checked while it is shown; sending and copying
// follow the pause; closing the main window closes it. Frames are sent and copied through the
// main window's send composer, when it has one.
TFrm_Protokoly* AttachProtocols(THlavni& window);
