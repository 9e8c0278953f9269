/*
 * Tells whether the program's own module holds a dialog template with the given name.
 */
#include "ui/module_resources.h"

#include "ui/win32/win_ui.h"

#include <windows.h>

bool ModuleHasDialogResource(const char* Name) {
  const HINSTANCE Module =
      WinUi().Instance != nullptr ? WinUi().Instance : GetModuleHandleA(nullptr);
  return FindResourceA(Module, Name, MAKEINTRESOURCEA(5)) != nullptr; // RT_DIALOG
}
