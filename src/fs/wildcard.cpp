/*
 * Decides which archived names a set of masks selects. SelectByMasks applies the exclude and
 * include lists first, then returns the position of the first file mask that MatchPath accepts.
 * MatchPath settles the folder part and leaves the name part to MatchWildcard. The lists keep a
 * read position, so each pass rewinds its list and no other loop may be reading it meanwhile.
 */
#include "fs/wildcard.h"

#include "base/bounded_string.h"
#include "fs/charset.h"
#include "fs/path.h"

#include <cstring>

namespace {

// Must equal the length of SKIPPED_NAME_PREFIX; a smaller count would also drop names that share
// only its beginning.
constexpr size_t SKIPPED_PREFIX_LENGTH = 6;

bool IsEndOrSeparator(char C) {
  return C == 0 || C == '\\' || C == '/';
}

// Some mask of the list matches the name, both taken as safe relative paths.
bool AnyMaskMatches(NameList& Masks, const char* Name) {
  Masks.Rewind();
  const char* SafeName = SafeRelativePart(Name);
  while (const char* Mask = Masks.GetNextNarrow())
    if (MatchPath(SafeRelativePart(Mask), SafeName)) return true;
  return false;
}

} // namespace

bool MatchWildcard(const char* Mask, const char* Name) {
  for (;;) {
    const uint8_t M = UpperAnsiChar(uint8_t(*Mask++));
    const uint8_t C = UpperAnsiChar(uint8_t(*Name));
    if (M == 0) return C == 0;
    if (M == '?') {
      if (C == 0) return false;
      Name++;
      continue;
    }
    if (M == '*') {
      if (*Mask == 0) return true;
      if (*Mask == '.') {
        if (std::strcmp(Mask, ".*") == 0) return true;
        const char* Dot = std::strchr(Name, '.');
        // "*." takes names without an extension: "readme" and "readme." match, "a.txt" does not.
        if (std::strcmp(Mask, ".") == 0) return Dot == nullptr || Dot[1] == 0;
        if (Dot != nullptr) {
          Name = Dot;
          // With one dot left in the name and no more wildcards in the mask, the extensions decide
          // at once: "*.txt" on "a.txt" compares "txt" with "txt".
          if (std::strpbrk(Mask, "*?") == nullptr && std::strchr(Dot + 1, '.') == nullptr)
            return CompareNoCase(Mask + 1, Dot + 1) == 0;
        }
      }
      for (; *Name != 0; Name++)
        if (MatchWildcard(Mask, Name)) return true;
      return false;
    }
    if (M == C) {
      Name++;
      continue;
    }
    // A trailing "." or ".*" of the mask matches a name without an extension.
    if (M == '.' && C == 0) return MatchWildcard(Mask, Name);
    return false;
  }
}

bool MatchPath(const char* Mask, const char* Name) {
  const size_t MaskLength = std::strlen(Mask);
  // The mask "docs" takes "docs" and "docs\a.txt" but not "docs2", as the match must end at a
  // separator or the end. The length test comes first so that Name[MaskLength] lies within the
  // string.
  if (BoundedLength(Name, MaskLength) == MaskLength &&
      CompareNoCaseN(Mask, Name, MaskLength) == 0 && IsEndOrSeparator(Name[MaskLength]))
    return true;
  PathBuffer MaskFolder;
  PathBuffer NameFolder;
  FolderPartOf(Mask, MaskFolder.Data());
  FolderPartOf(Name, NameFolder.Data());
  if (CompareNoCase(Mask, NameFolder) == 0) return true;
  // MatchWildcard treats separators like other characters, so here "*" can span several folders.
  if (HasWildcards(MaskFolder, nullptr)) return MatchWildcard(Mask, Name);
  if (HasWildcards(Mask, nullptr)) {
    // The name's folder need only begin with the mask's: "docs\*.txt" also reaches
    // "docs\old\a.txt", and "*.txt" works at any depth.
    if (!MaskFolder.Empty() && CompareNoCaseN(NameFolder, MaskFolder, MaskFolder.Length()) != 0)
      return false;
  } else if (CompareNoCase(MaskFolder, NameFolder) != 0) {
    return false;
  }
  if (CompareNoCaseN(NamePart(Name), SKIPPED_NAME_PREFIX, SKIPPED_PREFIX_LENGTH) == 0) return false;
  return MatchWildcard(NamePart(Mask), NamePart(Name));
}

uint32_t SelectByMasks(NameList& FileMasks, NameList& Exclude, NameList& Include, const char* Name,
                       const WideChar* NameW, bool* Exact) {
  if (BoundedLength(Name, PATH_CAPACITY) >= PATH_CAPACITY ||
      (NameW != nullptr && BoundedLength(NameW, PATH_CAPACITY) >= PATH_CAPACITY))
    return 0;
  if (AnyMaskMatches(Exclude, Name) || (Include.ItemCount() != 0 && !AnyMaskMatches(Include, Name)))
    return 0;
  FileMasks.Rewind();
  uint32_t Number = 1;
  while (const char* Mask = FileMasks.GetNextNarrow()) {
    if (MatchPath(Mask, Name)) {
      // Exact is written only on a match; with a result of 0 it keeps its old value.
      if (Exact != nullptr) *Exact = CompareNoCase(Mask, Name) == 0;
      return Number;
    }
    Number++;
  }
  return 0;
}
