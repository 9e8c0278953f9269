#pragma once
// Pure operations on path strings: name part, extension, folder part and root; the relative
// part of an archived path that cannot leave the destination; checks and repairs of names the
// file system cannot hold. None of them touches the file system.
//
// Narrow strings are stepped by character (NextChar, fs/charset.h) wherever a trail byte must
// not be taken for a separator; wide strings one unit at a time. Output buffers hold
// PATH_CAPACITY units; a result that would not fit is refused (the output is left empty).

#include "base/bounded_string.h"

#include <cstddef>
#include <cstdint>

[[nodiscard]] inline bool IsSeparator(uint32_t C) {
  return C == '\\' || C == '/';
}
[[nodiscard]] inline bool IsDriveColon(uint32_t C) {
  return C == ':';
}

// The name after the last separator, or after a drive "C:"; the empty string at the end for
// "dir\".
[[nodiscard]] const char* NamePart(const char* Path);
[[nodiscard]] char* NamePart(char* Path);
[[nodiscard]] const WideChar* NamePartW(const WideChar* Path);
[[nodiscard]] WideChar* NamePartW(WideChar* Path);
// The start of the last character, or the string itself when it is empty.
[[nodiscard]] const char* LastCharPos(const char* S);
// The last "." of the name part, or null.
[[nodiscard]] const char* ExtensionOf(const char* Path);
// Extension given without its dot; compared ignoring case.
[[nodiscard]] bool HasExtension(const char* Path, const char* Extension);
// "*" or "?" in the wide name when it is non-empty, else in the narrow name.
[[nodiscard]] bool HasWildcards(const char* Name, const WideChar* NameW);
// The folder part with its final separator (or the drive and colon, or nothing).
void FolderPartOf(const char* Path, char* Out);
// Removes the name part and its separator; a drive root such as C:\ survives.
void CutNamePart(char* Path);

// The part of an archived path that is placed under the destination: drops everything up to
// the last "\..\", drive letters, UNC server and share names, and leading separators and dot
// components. Out (optional, PATH_CAPACITY units) gets a copy of at most 1023 units.
[[nodiscard]] const char* SafeRelativePart(const char* Path, char* Out = nullptr);
[[nodiscard]] const WideChar* SafeRelativePartW(const WideChar* Path, WideChar* Out = nullptr);

// False for an empty name, ":" from the third byte on, control characters and ?*<>|".
[[nodiscard]] bool IsValidName(const char* Name);
// Replaces * and ? (and <>|" and control characters when Extended) by "_", and any ":" from
// the third byte on. The length is kept.
void SanitizeName(char* Name, bool Extended);
// Copies Source into Dest (when given and not Source; Dest is made empty when Source does not
// fit DestSize) and turns "/" into "\" there, or in Source itself without Dest.
char* SlashesToBackslashes(char* Source, char* Dest, size_t DestSize);
// A letter A-Z (any case) and a colon.
[[nodiscard]] bool StartsWithDrive(const char* Path);
// "c:\" for a drive path (the letter keeps its case), "\\server\share\" for a UNC path,
// otherwise empty.
void RootOf(const char* Path, char* Out);
// The number after the last ";" of the name (and, while 0, of the wide name), 0 when none;
// with Cut both names end at their ";".
uint32_t TakeVersionSuffix(char* Name, WideChar* NameW, bool Cut);
