#pragma once

class THlavni;

// Creates the port control (the object "PortControl") with its group in the upper panel and
// the terminal, and connects them to the main window. Runs before the sending module's attach.
void AttachPortControl(THlavni& window);
