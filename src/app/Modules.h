#pragma once

class THlavni;

// Attaches the controls and handlers of every module to the main window; called once at the
// end of the main window's FormCreate. One line per module in Modules.cpp.
void AttachModules(THlavni& window);
