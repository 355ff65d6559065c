#pragma once

class THlavni;

// Creates the about box and the problem report window, and wires the help menu, the problem
// report action, the news shown after an update and the exception report's closing down.
void AttachInfo(THlavni& window);
