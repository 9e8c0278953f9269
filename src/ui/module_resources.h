#pragma once
// What the program's own resources hold. Windows asks the module; the Linux stub has no
// resources.

// True when the module has a dialog template of that name.
[[nodiscard]] bool ModuleHasDialogResource(const char* Name);
