#include "driver/shell.h"

#include <windows.h>
// shellapi.h needs the types of windows.h.
#include <shellapi.h>

void GetModulePath(PathBuffer& Path, WidePathBuffer& PathW) {
  const DWORD Length = GetModuleFileNameA(nullptr, Path.Data(), DWORD(PathBuffer::CAPACITY));
  if (Length == 0 || Length >= PathBuffer::CAPACITY) Path.Clear();
  const DWORD LengthW = GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(PathW.Data()),
                                           DWORD(WidePathBuffer::CAPACITY));
  if (LengthW == 0 || LengthW >= WidePathBuffer::CAPACITY) PathW.Clear();
}

void PublishModulePath(const char* ModulePath) {
  SetEnvironmentVariableA("sfxname", ModulePath);
}

bool GetCurrentFolder(PathBuffer& Folder) {
  const DWORD Length = GetCurrentDirectoryA(DWORD(PathBuffer::CAPACITY), Folder.Data());
  if (Length == 0 || Length >= PathBuffer::CAPACITY) {
    Folder.Clear();
    return false;
  }
  return true;
}

bool SetCurrentFolder(const char* Folder) {
  return SetCurrentDirectoryA(Folder) != 0;
}

bool DeleteFolderTree(const char* Folder) {
  // The source list ends with two zero characters.
  char From[PATH_CAPACITY + 1] = {};
  CopyBounded(From, PATH_CAPACITY, Folder);
  SHFILEOPSTRUCTA Operation = {};
  Operation.wFunc = FO_DELETE;
  Operation.pFrom = From;
  Operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION;
  return SHFileOperationA(&Operation) == 0;
}
