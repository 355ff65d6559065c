#pragma once

class THlavni;

// Builds every module on the main window and hands each only what it uses; called once at the
// end of the main window's FormCreate. A module that needs another takes it as a parameter, so
// the order in Modules.cpp is the order the types require.
void AttachModules(THlavni& window);
