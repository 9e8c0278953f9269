// Delete: what matches the value in the destination goes before extraction. It never reaches
// outside the destination: a value that climbs out of it, or whose folders pass through a
// link, deletes nothing, and links are removed themselves, never followed.
#include "base/format.h"
#include "base/globals.h"
#include "driver/script_commands.h"
#include "driver/shell.h"
#include "driver/shell_commands.h"
#include "fs/charset.h"
#include "fs/file_attributes.h"
#include "fs/finder.h"
#include "fs/path.h"
#include "fs/platform.h"

#include <cstring>

namespace {

constexpr uint32_t NT4_MAJOR_VERSION = 4;
// Names tried for an item that cannot be deleted; past this many it stays as it is.
constexpr uint32_t MAX_RENAME_NUMBER = 10000;

// A component made of dots (and the blanks Windows drops from the end of a name) with at
// least two dots names a folder above.
[[nodiscard]] bool IsParentComponent(const char* Start, const char* End) {
  size_t Dots = 0;
  for (const char* P = Start; P < End; P++) {
    if (*P == '.')
      Dots++;
    else if (*P != ' ')
      return false;
  }
  return Dots >= 2;
}

// The value stays inside the destination: no component leads to a folder above, and no
// folder on its way is a link. Leading separators only name the destination itself.
[[nodiscard]] bool StaysInside(const char* Destination, const char* Value) {
  const char* Start = Value;
  for (const char* P = Value;; P = NextChar(P)) {
    if (*P != 0 && !IsSeparator(uint8_t(*P))) continue;
    if (IsParentComponent(Start, P)) return false;
    if (*P == 0) return true;
    if (P != Start) {
      PathBuffer Folder(Destination);
      AppendBackslash(Folder);
      const size_t Length = Folder.Length() + size_t(P - Value);
      if (Length >= PathBuffer::CAPACITY) return false;
      Folder.Append(Value);
      Folder.Truncate(Length);
      if (IsLinkItem(Folder, nullptr)) return false;
    }
    Start = P + 1;
  }
}

// Moves an item that cannot be deleted out of the way, to "name.n.tmp", and has the system
// remove it at the next restart where it can.
void RenameAside(const FoundFile& Found) {
  const WideChar* NameW = Found.FullNameW.Empty() ? nullptr : Found.FullNameW.Data();
  for (uint32_t N = 0; N < MAX_RENAME_NUMBER; N++) {
    char Suffix[24];
    (void)FormatText(Suffix, sizeof Suffix, ".%u.tmp", N);
    PathBuffer NewName(Found.FullName);
    if (!NewName.Append(Suffix)) return;
    WidePathBuffer NewNameW;
    if (NameW != nullptr) {
      WideChar SuffixW[24];
      if (!ToWide(Suffix, SuffixW, 24) || !NewNameW.Assign(NameW) || !NewNameW.Append(SuffixW))
        return;
    }
    const WideChar* NewW = NameW != nullptr ? NewNameW.Data() : nullptr;
    if (PathExists(NewName, NewW)) continue;
    if (!RenameFile(Found.FullName, NameW, NewName, NewW)) return;
    if (NtMajorVersion() != 0) (void)ScheduleRemovalAtRestart(NewName, NewW);
    return;
  }
}

} // namespace

bool IsRootFolder(const char* Folder) {
  const size_t Length = std::strlen(Folder);
  if (Length < 4) return true;
  PathBuffer Root;
  RootOf(Folder, Root.Data());
  if (!Root.Empty()) {
    AppendBackslash(Root);
    if (Length <= Root.Length()) return true;
  }
  return IsMountRoot(Folder);
}

void DeleteMatching(const char* Value) {
  PathBuffer Destination;
  if (!GetCurrentFolder(Destination) || !StaysInside(Destination, Value)) return;
  PathBuffer Mask(Destination);
  AppendBackslash(Mask);
  if (!Mask.Append(Value)) return;
  const bool AtRoot = IsRootFolder(Destination);
  const bool Wildcards = HasWildcards(Value, nullptr);

  FileFinder Finder;
  Finder.SetPattern(Mask);
  FoundFile Found;
  while (Finder.NextMatch(Found)) {
    const char* Name = Found.FullName;
    const WideChar* NameW = Found.FullNameW.Empty() ? nullptr : Found.FullNameW.Data();
    const bool Folder = Found.IsFolder && NtMajorVersion() != NT4_MAJOR_VERSION;
    // Never a whole drive: the command ends at the first folder there.
    if (Folder && AtRoot && Wildcards) return;
    // A link goes as itself or stays: its attributes, a deletion or a rename through it would
    // change what it points at.
    if (IsLinkItem(Name, NameW)) {
      (void)RemoveTree(Name, NameW);
      continue;
    }
    (void)ClearAttributes(Name, NameW);
    if (Folder) (void)RemoveTree(Name, NameW);
    if (PathExists(Name, NameW) && !RemoveFile(Name, NameW)) RenameAside(Found);
  }
}
