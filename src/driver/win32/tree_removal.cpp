// Deletion on Windows. The tree is walked by the program itself rather than by the shell's
// file operation, which enters junctions on older systems and Unix links under Wine. A link is
// never entered and its attributes are never touched (they may be its target's).
//
// Windows marks every link (junctions, symbolic links to folders and files) as a reparse point
// and removes a link as itself. Wine 8 marks Unix links to folders so but not those to files,
// and its deletion and renaming act on what a Unix link points at (measured: DeleteFile of a
// link to a file deletes that file; RemoveDirectory of a link to an empty folder removes that
// folder). Under Wine a file is therefore also taken for a link when its resolved path is not
// its parent's resolved path and its own name, or cannot be had (Wine resolves no path longer
// than MAX_PATH), and links are left in place.
#include "base/heap.h"
#include "driver/shell_commands.h"

#include <cstring>
#include <cwchar>
#include <windows.h>

namespace {

// The walk's path buffers, in units; deeper paths are left alone.
constexpr size_t TREE_PATH_UNITS = 32768;
constexpr int MAX_DEPTH = 256;

using FinalPathFunction = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);

[[nodiscard]] bool IsWine() {
  const HMODULE Ntdll = GetModuleHandleA("ntdll.dll");
  return Ntdll != nullptr && GetProcAddress(Ntdll, "wine_get_version") != nullptr;
}

// Null where the attributes alone tell links (Windows itself).
FinalPathFunction FinalPathLookup() {
  if (!IsWine()) return nullptr;
  const HMODULE Kernel = GetModuleHandleA("kernel32.dll");
  if (Kernel == nullptr) return nullptr;
  return reinterpret_cast<FinalPathFunction>(
      reinterpret_cast<void*>(GetProcAddress(Kernel, "GetFinalPathNameByHandleW")));
}

// The path of Name once the system has resolved every link on the way.
[[nodiscard]] bool FinalPathOf(FinalPathFunction Final, const WCHAR* Name, WCHAR* Out) {
  const HANDLE File = CreateFileW(Name, FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (File == INVALID_HANDLE_VALUE) return false;
  const DWORD Length = Final(File, Out, DWORD(TREE_PATH_UNITS), 0);
  CloseHandle(File);
  return Length != 0 && Length < TREE_PATH_UNITS;
}

// Whether Resolved is Parent (resolved) followed by Name.
[[nodiscard]] bool IsParentAndName(const WCHAR* Resolved, const WCHAR* Parent, const WCHAR* Name) {
  const size_t ParentLength = std::wcslen(Parent);
  if (_wcsnicmp(Resolved, Parent, ParentLength) != 0) return false;
  const WCHAR* Rest = Resolved + ParentLength;
  if (ParentLength == 0 || Parent[ParentLength - 1] != L'\\') {
    if (*Rest != L'\\') return false;
    Rest++;
  }
  return _wcsicmp(Rest, Name) == 0;
}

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

// The buffers of one walk: the path as walked, the same path resolved (they grow and shrink
// together while nothing is a link), and room for one resolved path.
struct Walk {
  FinalPathFunction Final;
  WCHAR* Path;
  WCHAR* Resolved;
  WCHAR* Scratch;
};

[[nodiscard]] bool RemoveLink(const WCHAR* Name, bool Folder) {
  if (IsWine()) return false;
  if (Folder && RemoveDirectoryW(Name)) return true;
  return DeleteFileW(Name) != FALSE || (!Folder && RemoveDirectoryW(Name));
}

// Whether the item at W.Path, whose resolved parent is W.Resolved, is a link.
[[nodiscard]] bool IsLinkAt(Walk& W, DWORD Attributes, const WCHAR* Name) {
  if ((Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
  if (W.Final == nullptr) return false;
  if (W.Resolved[0] != 0 && FinalPathOf(W.Final, W.Path, W.Scratch))
    return !IsParentAndName(W.Scratch, W.Resolved, Name);
  // A folder link shows its attribute; a file that cannot be resolved cannot be told.
  return (Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

[[nodiscard]] bool RemoveOneFile(const WCHAR* Name, DWORD Attributes) {
  if (DeleteFileW(Name)) return true;
  if ((Attributes & FILE_ATTRIBUTE_READONLY) == 0) return false;
  SetFileAttributesW(Name, Attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
  return DeleteFileW(Name) != FALSE;
}

// Empties and removes the folder W.Path[0, Length), which is no link; W.Resolved holds its
// resolved path, ResolvedLength units long.
[[nodiscard]] bool RemoveFolder(Walk& W, size_t Length, size_t ResolvedLength, DWORD Attributes,
                                int Depth) {
  if (Depth > MAX_DEPTH || Length + 3 >= TREE_PATH_UNITS) return false;
  // First: under Wine a read-only folder cannot lose its entries.
  if ((Attributes & FILE_ATTRIBUTE_READONLY) != 0)
    SetFileAttributesW(W.Path, Attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
  bool Emptied = true;
  std::wcscpy(W.Path + Length, L"\\*");
  WIN32_FIND_DATAW Found;
  const HANDLE Find = FindFirstFileW(W.Path, &Found);
  W.Path[Length] = 0;
  if (Find != INVALID_HANDLE_VALUE) {
    do {
      const wchar_t* Name = Found.cFileName;
      if (std::wcscmp(Name, L".") == 0 || std::wcscmp(Name, L"..") == 0) continue;
      const size_t NameLength = std::wcslen(Name);
      if (Length + 1 + NameLength >= TREE_PATH_UNITS ||
          ResolvedLength + 1 + NameLength >= TREE_PATH_UNITS) {
        Emptied = false;
        continue;
      }
      W.Path[Length] = L'\\';
      std::memcpy(W.Path + Length + 1, Name, (NameLength + 1) * sizeof(WCHAR));
      const DWORD ItemAttributes = Found.dwFileAttributes;
      const bool Folder = (ItemAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      bool Removed = false;
      if (IsLinkAt(W, ItemAttributes, Name)) {
        Removed = RemoveLink(W.Path, Folder);
      } else if (Folder) {
        // A folder that is no link resolves to its parent's resolved path and its name.
        size_t Added = 0;
        if (ResolvedLength > 0) {
          if (W.Resolved[ResolvedLength - 1] != L'\\') W.Resolved[ResolvedLength + Added++] = L'\\';
          std::memcpy(W.Resolved + ResolvedLength + Added, Name, (NameLength + 1) * sizeof(WCHAR));
          Added += NameLength;
        }
        Removed = RemoveFolder(W, Length + 1 + NameLength, ResolvedLength + Added, ItemAttributes,
                               Depth + 1);
        W.Resolved[ResolvedLength] = 0;
      } else {
        Removed = RemoveOneFile(W.Path, ItemAttributes);
      }
      if (!Removed) Emptied = false;
      W.Path[Length] = 0;
    } while (FindNextFileW(Find, &Found));
    FindClose(Find);
  }
  return RemoveDirectoryW(W.Path) != FALSE && Emptied;
}

// Whether the item Name is a link: by its attribute, or by its resolved path compared with
// its parent's. Scratch and ParentScratch hold TREE_PATH_UNITS units.
[[nodiscard]] bool IsLinkName(FinalPathFunction Final, WCHAR* Name, DWORD Attributes,
                              WCHAR* Resolved, WCHAR* ParentResolved) {
  if ((Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
  if (Final == nullptr) return false;
  WCHAR* Separator = std::wcsrchr(Name, L'\\');
  if (Separator == nullptr || Separator[1] == 0) return false;
  // The parent of "C:\x" is "C:\", which keeps its backslash.
  const bool Root = Separator > Name && Separator[-1] == L':';
  const WCHAR Saved = Separator[Root ? 1 : 0];
  Separator[Root ? 1 : 0] = 0;
  const bool ParentKnown = FinalPathOf(Final, Name, ParentResolved);
  Separator[Root ? 1 : 0] = Saved;
  if (ParentKnown && FinalPathOf(Final, Name, Resolved))
    return !IsParentAndName(Resolved, ParentResolved, Separator + 1);
  // A folder link shows its attribute; a file that cannot be resolved cannot be told.
  return (Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

struct Buffers {
  Buffers() { Block = static_cast<WCHAR*>(AllocateMemory(4 * TREE_PATH_UNITS * sizeof(WCHAR))); }
  ~Buffers() { FreeMemory(Block); }
  Buffers(const Buffers&) = delete;
  Buffers& operator=(const Buffers&) = delete;
  WCHAR* Part(int I) { return Block + size_t(I) * TREE_PATH_UNITS; }
  WCHAR* Block;
};

} // namespace

bool IsLinkItem(const char* Path, const WideChar* PathW) {
  Buffers B;
  if (B.Block == nullptr || !WideName(Path, PathW, B.Part(0), PATH_CAPACITY)) return false;
  const DWORD Attributes = GetFileAttributesW(B.Part(0));
  if (Attributes == INVALID_FILE_ATTRIBUTES) return false;
  return IsLinkName(FinalPathLookup(), B.Part(0), Attributes, B.Part(1), B.Part(2));
}

bool RemoveTree(const char* Path, const WideChar* PathW) {
  Buffers B;
  if (B.Block == nullptr) return false;
  Walk W{FinalPathLookup(), B.Part(0), B.Part(1), B.Part(2)};
  // Full drive paths take the long-path prefix, so that deep trees can go too.
  size_t Start = 0;
  if (Path[0] != 0 && Path[1] == ':' && Path[2] == '\\') {
    std::wcscpy(W.Path, L"\\\\?\\");
    Start = 4;
  }
  if (!WideName(Path, PathW, W.Path + Start, PATH_CAPACITY)) return false;
  size_t Length = std::wcslen(W.Path);
  while (Length > Start + 3 && W.Path[Length - 1] == L'\\')
    W.Path[--Length] = 0;
  const DWORD Attributes = GetFileAttributesW(W.Path);
  if (Attributes == INVALID_FILE_ATTRIBUTES) return false;
  const bool Folder = (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (IsLinkName(W.Final, W.Path, Attributes, B.Part(3), W.Scratch))
    return RemoveLink(W.Path, Folder);
  if (!Folder) return RemoveOneFile(W.Path, Attributes);
  // Without a resolved path to compare with, only the attributes tell links inside; files
  // that cannot be told then stay.
  if (W.Final == nullptr || !FinalPathOf(W.Final, W.Path, W.Resolved)) W.Resolved[0] = 0;
  return RemoveFolder(W, Length, std::wcslen(W.Resolved), Attributes, 0);
}

bool ScheduleRemovalAtRestart(const char* Path, const WideChar* PathW) {
  WCHAR Name[PATH_CAPACITY];
  if (!WideName(Path, PathW, Name, PATH_CAPACITY)) return false;
  return MoveFileExW(Name, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

bool IsMountRoot(const char* /*Folder*/) {
  return false;
}
