/*
 * Converts separators between the core's names and the system's, byte by byte.
 */
#include "fs/posix/system_path.h"

bool ToSystemPath(const char* Name, char* Out, size_t Capacity) {
  size_t I = 0;
  for (; Name[I] != 0; I++) {
    // One byte is kept for the terminator: Capacity 4 takes "abc" but refuses "abcd" and leaves
    // Out empty.
    if (I + 1 >= Capacity) {
      if (Capacity != 0) Out[0] = 0;
      return false;
    }
    Out[I] = Name[I] == '\\' ? '/' : Name[I];
  }
  if (Capacity == 0) return false;
  Out[I] = 0;
  return true;
}

bool SystemPath::Prepare(const char* Name, const WideChar* NameW) {
  NameArgs Names;
  Text[0] = 0;
  return Names.Prepare(Name, NameW) && ToSystemPath(Names.Narrow, Text, sizeof Text);
}

void ToCorePath(char* Path) {
  for (; *Path != 0; Path++)
    if (*Path == '/') *Path = '\\';
}
