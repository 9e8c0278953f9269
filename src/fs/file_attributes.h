#pragma once
// Attributes, existence, removal and renaming of files by name. Attributes are the Windows
// values; the Linux build maps them onto permission bits: read-only clears the write bits,
// anything else keeps (or restores, under the umask) them.

#include "base/wide.h"

#include <cstdint>

constexpr uint32_t ATTRIBUTE_READONLY = 0x01;
constexpr uint32_t ATTRIBUTE_HIDDEN = 0x02;
constexpr uint32_t ATTRIBUTE_SYSTEM = 0x04;
constexpr uint32_t ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t ATTRIBUTE_ARCHIVE = 0x20;
// ReadAttributes of a name that does not exist.
constexpr uint32_t INVALID_ATTRIBUTES = 0xFFFFFFFF;

// Attributes, or INVALID_ATTRIBUTES when the name does not exist.
[[nodiscard]] uint32_t ReadAttributes(const char* Name, const WideChar* NameW);
[[nodiscard]] bool WriteAttributes(const char* Name, const WideChar* NameW, uint32_t Attributes);
// WriteAttributes with 0.
[[nodiscard]] bool ClearAttributes(const char* Name, const WideChar* NameW);
// Attributes is valid and names a folder.
[[nodiscard]] bool IsFolderAttr(uint32_t Attributes);
[[nodiscard]] bool PathExists(const char* Name, const WideChar* NameW);

// Sets the permission bits an entry from a Unix host stored (the 0777 part, under the umask).
// On Windows a mode without the owner's write bit makes the file read-only.
[[nodiscard]] bool WriteUnixPermissions(const char* Name, const WideChar* NameW, uint32_t Mode);

// Removes a file (not a folder).
[[nodiscard]] bool RemoveFile(const char* Name, const WideChar* NameW);
// Renames a file or folder; fails when the new name exists (MoveFile's rule, kept on Linux).
[[nodiscard]] bool RenameFile(const char* From, const WideChar* FromW, const char* To,
                              const WideChar* ToW);
