/*
 * Holds the process's single RunGlobals; a reset wipes its bytes before constructing the defaults.
 */
#include "base/globals.h"

#include <new>

#include "base/secure_wipe.h"

namespace {
RunGlobals TheGlobals;
}

RunGlobals& Globals() { return TheGlobals; }

void ResetGlobals() {
  SecureWipe(&TheGlobals, sizeof TheGlobals);
  new (&TheGlobals) RunGlobals();
}
