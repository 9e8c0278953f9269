/*
 * Picks usable narrow and wide forms of a name: on success Narrow is set, pointing at the caller's
 * string or at Converted, while Wide may stay null.
 */
#include "fs/backend.h"
#include "fs/charset.h"

bool NameArgs::Prepare(const char* Name, const WideChar* NameW) {
  Narrow = nullptr;
  Wide = nullptr;
  if (NameW != nullptr && NameW[0] != 0) {
    // An overlong wide name fails the call even beside a usable narrow one.
    if (BoundedLength(NameW, PATH_CAPACITY) >= PATH_CAPACITY) return false;
    Wide = NameW;
  }
  if (Name != nullptr && Name[0] != 0) {
    if (BoundedLength(Name, PATH_CAPACITY) >= PATH_CAPACITY) return false;
    Narrow = Name;
    return true;
  }
  if (Wide == nullptr || !ToNarrow(Wide, Converted.Data(), PATH_CAPACITY)) return false;
  Narrow = Converted;
  return true;
}
