#pragma once

class THlavni;
class TFrm_Protokoly;

// Creates the protocol window (hidden) and wires it to the main window: the action
// Menu_Nastroje_Protokoly and its tool-bar separator, present only with [Booleans]
// ShowProtocols, toggle the window and are checked while it is shown; sending and copying
// follow the pause; closing the main window closes it. The send target is connected by the
// sending module (TFrm_Protokoly::setSendTarget).
TFrm_Protokoly* AttachProtocols(THlavni& window);
