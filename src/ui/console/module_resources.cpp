/*
 * Reports no dialog resource for any name, so right-to-left layout rests on the translation alone.
 */
#include "ui/module_resources.h"

bool ModuleHasDialogResource(const char*) {
  return false;
}
