/*
 * Splits, trims and repairs path strings in place or into caller buffers. NamePart is the base of
 * the splitting: its result points into the path, so folder lengths and cut positions come from
 * subtracting pointers. The two SafeRelativePart forms share one template that moves a start
 * pointer forward and copies only the final result. Nothing is remembered between calls.
 */
#include "fs/path.h"

#include "fs/charset.h"
#include "fs/wide_string.h"

#include <cstring>

namespace {

constexpr const char* WILDCARDS = "*?";
constexpr const char* BAD_NAME_CHARS = "?*<>|\"";

// A separator followed by ".." and then by another separator or the end of the path.
template <typename Char> bool IsParentStep(const Char* P) {
  return IsSeparator(uint32_t(P[0])) && P[1] == '.' && P[2] == '.' &&
         (P[3] == 0 || IsSeparator(uint32_t(P[3])));
}

template <typename Char> const Char* FindUnit(const Char* S, Char C) {
  for (; *S != 0; S++)
    if (*S == C) return S;
  return nullptr;
}

// The steps of SafeRelativePart, on bytes or on wide units.
template <typename Char> const Char* SafeRelative(const Char* Path) {
  // Everything up to the last "\..\" goes; so does a path that ends in "\..", which would
  // otherwise name the folder above its last component.
  const Char* Start = Path;
  // The last parent step wins: a\..\b leaves b, while a\.. leaves the empty string at its end.
  for (const Char* P = Path; *P != 0; P++)
    if (IsParentStep(P)) Start = P[3] == 0 ? P + 3 : P + 4;
  // Repeats because one pass can expose another prefix: C:\D:\x becomes D:\x, then x.
  for (;;) {
    const Char* S = Start;
    if (S[0] != 0 && S[1] == ':') S += 2;
    if (S[0] == '\\' && S[1] == '\\') {
      // \\srv\share\a leaves a. Without a backslash after the share only the leading ones go, so
      // \\srv\a leaves srv\a.
      const Char* Server = FindUnit(S + 2, Char('\\'));
      const Char* Share = Server != nullptr ? FindUnit(Server + 1, Char('\\')) : nullptr;
      if (Share != nullptr) S = Share + 1;
    }
    // S moves only past a separator, so .\a becomes a but .hidden keeps its dot.
    for (const Char* Q = S; IsSeparator(uint32_t(*Q)) || *Q == '.'; Q++)
      if (IsSeparator(uint32_t(*Q))) S = Q + 1;
    if (S == Start) break;
    Start = S;
  }
  // A lone ".." has no separator for the loop above to act on.
  if (Start[0] == '.' && Start[1] == '.' && Start[2] == 0) Start += 2;
  return Start;
}

} // namespace

const char* NamePart(const char* Path) {
  const char* AfterSeparator = nullptr;
  for (const char* P = Path; *P != 0; P = NextChar(P))
    if (IsSeparator(uint8_t(*P))) AfterSeparator = P + 1;
  if (AfterSeparator != nullptr) return AfterSeparator;
  // Only a one-byte first character can be a drive letter.
  if (Path[0] != 0 && Path[1] == ':' && NextChar(Path) == Path + 1) return Path + 2;
  return Path;
}

char* NamePart(char* Path) {
  return const_cast<char*>(NamePart(static_cast<const char*>(Path)));
}

const WideChar* NamePartW(const WideChar* Path) {
  for (size_t I = WideLength(Path); I > 0; I--)
    if (IsSeparator(Path[I - 1])) return Path + I;
  if (Path[0] != 0 && Path[1] == ':') return Path + 2;
  return Path;
}

WideChar* NamePartW(WideChar* Path) {
  return const_cast<WideChar*>(NamePartW(static_cast<const WideChar*>(Path)));
}

const char* LastCharPos(const char* S) {
  const char* Last = S;
  for (const char* P = S; *P != 0; P = NextChar(P))
    Last = P;
  return Last;
}

const char* ExtensionOf(const char* Path) {
  // Searching the name part alone keeps the dot of dir.x\file from counting.
  return FindLastCharDbcs(NamePart(Path), '.');
}

bool HasExtension(const char* Path, const char* Extension) {
  const char* Dot = ExtensionOf(Path);
  return Dot != nullptr && CompareNoCase(Dot + 1, Extension) == 0;
}

bool HasWildcards(const char* Name, const WideChar* NameW) {
  if (NameW != nullptr && NameW[0] != 0) return WideFindAnyOf(NameW, u"*?") != nullptr;
  return Name != nullptr && std::strpbrk(Name, WILDCARDS) != nullptr;
}

void FolderPartOf(const char* Path, char* Out) {
  const size_t Length = size_t(NamePart(Path) - Path);
  if (Length >= PATH_CAPACITY) {
    Out[0] = 0;
    return;
  }
  // memmove allows Out to be Path itself.
  std::memmove(Out, Path, Length);
  Out[Length] = 0;
}

void CutNamePart(char* Path) {
  const size_t Offset = size_t(NamePart(Path) - Path);
  // Offset counts the separator. C:\a has 3 and is cut there, leaving C:\, while C:\dir\a has 7
  // and is cut at 6, leaving C:\dir.
  if (Offset < 2 || (Path[1] == ':' && Offset < 4))
    Path[Offset] = 0;
  else
    Path[Offset - 1] = 0;
}

const char* SafeRelativePart(const char* Path, char* Out) {
  const char* Result = SafeRelative(Path);
  if (Out != nullptr) CopyBounded(Out, PATH_CAPACITY, Result);
  return Result;
}

const WideChar* SafeRelativePartW(const WideChar* Path, WideChar* Out) {
  const WideChar* Result = SafeRelative(Path);
  if (Out != nullptr) CopyBounded(Out, PATH_CAPACITY, Result);
  return Result;
}

bool IsValidName(const char* Name) {
  // Both leading bytes must exist before the search can start at Name + 2.
  if (Name[0] != 0 && Name[1] != 0 && std::strchr(Name + 2, ':') != nullptr) return false;
  for (const char* P = Name; *P != 0; P = NextChar(P))
    if (uint8_t(*P) < 0x20) return false;
  return Name[0] != 0 && std::strpbrk(Name, BAD_NAME_CHARS) == nullptr;
}

void SanitizeName(char* Name, bool Extended) {
  const char* Set = Extended ? BAD_NAME_CHARS : WILDCARDS;
  // The loop ends before the terminator, which strchr would find in either set.
  for (char* P = Name; *P != 0; P = NextChar(P))
    if (std::strchr(Set, *P) != nullptr || (Extended && uint8_t(*P) < 0x20)) *P = '_';
  // A colon from the third byte on would name a stream; the first two keep a drive.
  for (size_t I = 0; Name[I] != 0; I++)
    if (I >= 2 && Name[I] == ':') Name[I] = '_';
}

char* SlashesToBackslashes(char* Source, char* Dest, size_t DestSize) {
  char* Target = Source;
  if (Dest != nullptr) {
    Target = Dest;
    if (Dest != Source) {
      if (DestSize == 0) return Dest;
      if (!CopyBounded(Dest, DestSize, Source)) {
        Dest[0] = 0;
        return Dest;
      }
    }
  }
  // Source and Target hold the same text, so an offset found in one is valid in the other.
  for (const char* P = Source; *P != 0; P = NextChar(P))
    if (*P == '/') Target[P - Source] = '\\';
  return Target;
}

bool StartsWithDrive(const char* Path) {
  const uint8_t Letter = UpperOemChar(uint8_t(Path[0]));
  return Letter >= 'A' && Letter <= 'Z' && Path[1] == ':';
}

void RootOf(const char* Path, char* Out) {
  // Out is cleared before Path is read, so the two must be different buffers. The early returns
  // below rely on it being empty.
  Out[0] = 0;
  if (StartsWithDrive(Path)) {
    Out[0] = Path[0];
    Out[1] = ':';
    Out[2] = '\\';
    Out[3] = 0;
    return;
  }
  if (Path[0] != '\\' || Path[1] != '\\') return;
  const char* Server = FindCharDbcs(Path + 2, '\\');
  if (Server == nullptr) return;
  const char* Share = FindCharDbcs(Server + 1, '\\');
  // \\srv\share with no further backslash is taken whole, and no separator is added.
  const size_t Length = Share != nullptr ? size_t(Share + 1 - Path) : std::strlen(Path);
  if (Length >= PATH_CAPACITY) return;
  std::memcpy(Out, Path, Length);
  Out[Length] = 0;
}

uint32_t TakeVersionSuffix(char* Name, WideChar* NameW, bool Cut) {
  uint32_t Version = 0;
  if (char* Semicolon = FindLastCharDbcs(Name, ';'); Semicolon != nullptr) {
    Version = NarrowToNumber(Semicolon + 1);
    if (Cut) *Semicolon = 0;
  }
  if (NameW != nullptr) {
    if (WideChar* Semicolon = WideFindLastChar(NameW, u';'); Semicolon != nullptr) {
      if (Version == 0) Version = WideToNumber(Semicolon + 1);
      // The wide name is cut even when the number came from the narrow one, so neither keeps its
      // suffix: name;3 gives 3 and leaves name in both.
      if (Cut) *Semicolon = 0;
    }
  }
  return Version;
}
