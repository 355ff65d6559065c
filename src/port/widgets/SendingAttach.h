#pragma once

class THlavni;

// Creates the sending group, the waiting dialog and the communication settings dialog, loads
// the sending settings, applies the last port profile and reopens the port when it was open
// at the last exit. The port control must be attached first.
void AttachSending(THlavni& window);
