// Deletion on Windows. The tree is walked by the program itself rather than by the shell's
// file operation: a reparse point (a junction, a symbolic link, a mount point) is removed as
// itself and never entered, whatever the system version.
#include "driver/shell_commands.h"

#include "base/heap.h"

#include <cstring>
#include <cwchar>
#include <windows.h>

namespace {

// The walk's path buffer, in units; deeper paths are left alone.
constexpr size_t TREE_PATH_UNITS = 32768;
constexpr int MAX_DEPTH = 256;

// The wide name (converted from the narrow one in the ANSI code page when none is given).
[[nodiscard]] bool WideName(const char* Path, const WideChar* PathW, WCHAR* Out, size_t Units) {
  if (PathW != nullptr && PathW[0] != 0) {
    const size_t Length = std::wcslen(reinterpret_cast<const wchar_t*>(PathW));
    if (Length >= Units) return false;
    std::memcpy(Out, PathW, (Length + 1) * sizeof(WCHAR));
    return true;
  }
  return MultiByteToWideChar(CP_ACP, 0, Path, -1, Out, int(Units)) != 0;
}

[[nodiscard]] bool IsGone() {
  const DWORD Error = GetLastError();
  return Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND;
}

// Removes the item named by Buffer[0, Length); Buffer has TREE_PATH_UNITS units.
[[nodiscard]] bool RemoveItem(WCHAR* Buffer, size_t Length, int Depth) {
  const DWORD Attributes = GetFileAttributesW(Buffer);
  if (Attributes == INVALID_FILE_ATTRIBUTES) return IsGone();
  const bool Folder = (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // A link goes as itself; its attributes are left alone, as they may be its target's.
  if ((Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return Folder ? RemoveDirectoryW(Buffer) != FALSE : DeleteFileW(Buffer) != FALSE;
  if ((Attributes & FILE_ATTRIBUTE_READONLY) != 0)
    SetFileAttributesW(Buffer, Attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
  if (!Folder) return DeleteFileW(Buffer) != FALSE;
  if (Depth > MAX_DEPTH || Length + 3 >= TREE_PATH_UNITS) return false;

  bool Emptied = true;
  std::wcscpy(Buffer + Length, L"\\*");
  WIN32_FIND_DATAW Found;
  const HANDLE Find = FindFirstFileW(Buffer, &Found);
  Buffer[Length] = 0;
  if (Find != INVALID_HANDLE_VALUE) {
    do {
      const wchar_t* Name = Found.cFileName;
      if (std::wcscmp(Name, L".") == 0 || std::wcscmp(Name, L"..") == 0) continue;
      const size_t NameLength = std::wcslen(Name);
      if (Length + 1 + NameLength >= TREE_PATH_UNITS) {
        Emptied = false;
        continue;
      }
      Buffer[Length] = L'\\';
      std::memcpy(Buffer + Length + 1, Name, (NameLength + 1) * sizeof(WCHAR));
      if (!RemoveItem(Buffer, Length + 1 + NameLength, Depth + 1)) Emptied = false;
      Buffer[Length] = 0;
    } while (FindNextFileW(Find, &Found));
    FindClose(Find);
  }
  return RemoveDirectoryW(Buffer) != FALSE && Emptied;
}

} // namespace

bool IsLinkItem(const char* Path, const WideChar* PathW) {
  WCHAR Name[PATH_CAPACITY];
  if (!WideName(Path, PathW, Name, PATH_CAPACITY)) return false;
  const DWORD Attributes = GetFileAttributesW(Name);
  return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool RemoveTree(const char* Path, const WideChar* PathW) {
  WCHAR* Buffer = static_cast<WCHAR*>(AllocateMemory(TREE_PATH_UNITS * sizeof(WCHAR)));
  if (Buffer == nullptr) return false;
  // Full drive paths take the long-path prefix, so that deep trees can go too.
  size_t Start = 0;
  const bool DrivePath = Path[0] != 0 && Path[1] == ':' && Path[2] == '\\';
  if (DrivePath) {
    std::wcscpy(Buffer, L"\\\\?\\");
    Start = 4;
  }
  bool Removed = false;
  if (WideName(Path, PathW, Buffer + Start, PATH_CAPACITY)) {
    size_t Length = std::wcslen(Buffer);
    while (Length > Start + 3 && Buffer[Length - 1] == L'\\')
      Buffer[--Length] = 0;
    Removed = RemoveItem(Buffer, Length, 0);
  }
  FreeMemory(Buffer);
  return Removed;
}

bool ScheduleRemovalAtRestart(const char* Path, const WideChar* PathW) {
  WCHAR Name[PATH_CAPACITY];
  if (!WideName(Path, PathW, Name, PATH_CAPACITY)) return false;
  return MoveFileExW(Name, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

bool IsMountRoot(const char* /*Folder*/) {
  return false;
}
