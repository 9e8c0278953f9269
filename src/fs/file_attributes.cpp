/*
 * Clears attributes, tells whether a name exists and tests for a folder, on top of ReadAttributes
 * and WriteAttributes.
 */
#include "fs/file_attributes.h"

bool ClearAttributes(const char* Name, const WideChar* NameW) {
  return WriteAttributes(Name, NameW, 0);
}

bool IsFolderAttr(uint32_t Attributes) {
  // INVALID_ATTRIBUTES has every bit set, the folder bit included, so it must be ruled out
  // separately.
  return Attributes != INVALID_ATTRIBUTES && (Attributes & ATTRIBUTE_DIRECTORY) != 0;
}

bool PathExists(const char* Name, const WideChar* NameW) {
  return ReadAttributes(Name, NameW) != INVALID_ATTRIBUTES;
}
