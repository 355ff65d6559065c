#pragma once

class THlavni;

// The search dialog on the main window: the Hledat menu, the tool-bar magnifier, F3, the click
// on coloured frames in the hex view, and the protocol decoding of the cursor inspector.
void AttachSearch(THlavni& window);
