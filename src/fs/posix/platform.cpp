/*
 * Reports 0 as the NT version, as Linux has none.
 */
#include "fs/platform.h"

uint32_t NtMajorVersion() {
  return 0;
}
