/*
 * Reads and changes file attributes, deletes and renames through the Windows API. Names go through
 * NameArgs first, and UseWide then picks the wide or the narrow form of the call. A name that
 * cannot be prepared fails before any system call.
 */
#include "fs/file_attributes.h"

#include "fs/charset.h"
#include "fs/win32/wide_names.h"

uint32_t ReadAttributes(const char* Name, const WideChar* NameW) {
  NameArgs Names;
  if (!Names.Prepare(Name, NameW)) return INVALID_ATTRIBUTES;
  return UseWide(Names) ? GetFileAttributesW(AsWindows(Names.Wide))
                        : GetFileAttributesA(Names.Narrow);
}

bool WriteAttributes(const char* Name, const WideChar* NameW, uint32_t Attributes) {
  NameArgs Names;
  if (!Names.Prepare(Name, NameW)) return false;
  return UseWide(Names) ? SetFileAttributesW(AsWindows(Names.Wide), Attributes)
                        : SetFileAttributesA(Names.Narrow, Attributes);
}

// Only the read-only attribute can express Mode, so the present attributes are read first and the
// others are written back unchanged.
bool WriteUnixPermissions(const char* Name, const WideChar* NameW, uint32_t Mode) {
  const uint32_t Current = ReadAttributes(Name, NameW);
  if (Current == INVALID_ATTRIBUTES) return false;
  // The owner's write bit decides: 0444 sets read-only, 0644 clears it.
  const uint32_t ReadOnly = (Mode & 0200) == 0 ? ATTRIBUTE_READONLY : 0;
  return WriteAttributes(Name, NameW, (Current & ~ATTRIBUTE_READONLY) | ReadOnly);
}

bool RemoveFile(const char* Name, const WideChar* NameW) {
  NameArgs Names;
  if (!Names.Prepare(Name, NameW)) return false;
  return UseWide(Names) ? DeleteFileW(AsWindows(Names.Wide)) : DeleteFileA(Names.Narrow);
}

bool RenameFile(const char* From, const WideChar* FromW, const char* To, const WideChar* ToW) {
  NameArgs FromNames;
  NameArgs ToNames;
  if (!FromNames.Prepare(From, FromW) || !ToNames.Prepare(To, ToW)) return false;
  if (!UseWide(FromNames) && !UseWide(ToNames)) return MoveFileA(FromNames.Narrow, ToNames.Narrow);
  // One wide name is enough to take the wide call; the other one is converted.
  WidePathBuffer FromWide;
  WidePathBuffer ToWideName;
  // An empty buffer marks a side without a wide name, which the next step fills from the narrow
  // one.
  if (!FromWide.Assign(FromNames.Wide != nullptr ? FromNames.Wide : u"") ||
      !ToWideName.Assign(ToNames.Wide != nullptr ? ToNames.Wide : u""))
    return false;
  if ((FromWide.Empty() && !ToWide(FromNames.Narrow, FromWide.Data(), PATH_CAPACITY)) ||
      (ToWideName.Empty() && !ToWide(ToNames.Narrow, ToWideName.Data(), PATH_CAPACITY)))
    return false;
  // Both paths are wide by now, as MoveFileW cannot take one of each kind.
  return MoveFileW(AsWindows(FromWide.Data()), AsWindows(ToWideName.Data()));
}
