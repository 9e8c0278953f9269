/*
 * Steps through the matches of a mask by calling FindRaw repeatedly. SetPattern must come first;
 * NextMatch then passes in the handle from the previous step and drops the dot entries. LookupFile
 * takes a single step and keeps no handle.
 */
#include "fs/finder.h"

#include "fs/backend.h"
#include "fs/charset.h"
#include "fs/file_attributes.h"
#include "fs/path.h"

// Call it once both names and WriteFileTime are filled, since its results derive from them.
void CompleteFoundFile(FoundFile& Out, bool WideIsPrimary) {
  Out.WriteTime.FromFileTime(Out.WriteFileTime);
  if (WideIsPrimary ? IsPlainAsciiW(Out.FullNameW) : IsPlainAscii(Out.FullName))
    Out.FullNameW.Clear();
}

FileFinder::~FileFinder() {
  CloseFind(Handle);
}

void FileFinder::SetPattern(const char* NewMask) {
  CloseFind(Handle);
  Handle = INVALID_FILE_HANDLE;
  if (!Mask.Assign(NewMask)) Mask.Clear(); // a mask that does not fit would name other files
  if (MaskW.Empty() && !ToWide(Mask, MaskW.Data(), PATH_CAPACITY)) MaskW.Clear();
  FirstCall = true;
}

bool FileFinder::NextMatch(FoundFile& Out) {
  if (Mask.Empty()) return false;
  for (;;) {
    // An enumeration that has ended is not started again.
    if (!FirstCall && Handle == INVALID_FILE_HANDLE) return false;
    Handle = FindRaw(FirstCall ? INVALID_FILE_HANDLE : Handle, Mask, MaskW, Out);
    // FindRaw has already closed the old handle, and storing the invalid one keeps the destructor
    // from closing it twice.
    if (Handle == INVALID_FILE_HANDLE) return false;
    Out.IsFolder = IsFolderAttr(Out.Attributes);
    FirstCall = false;
    const char* Name = NamePart(Out.FullName);
    const bool IsDots = Name[0] == '.' && (Name[1] == 0 || (Name[1] == '.' && Name[2] == 0));
    if (!IsDots) return true;
  }
}

bool LookupFile(const char* Name, const WideChar* NameW, FoundFile& Out) {
  // With a wildcard, FindRaw would return just the first of possibly several matches.
  if (HasWildcards(Name, NameW)) return false;
  const FindHandle Handle = FindRaw(INVALID_FILE_HANDLE, Name, NameW, Out);
  if (Handle == INVALID_FILE_HANDLE) return false;
  CloseFind(Handle);
  Out.IsFolder = IsFolderAttr(Out.Attributes);
  return true;
}
