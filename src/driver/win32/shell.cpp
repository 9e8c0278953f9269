/*
 * Answers the run flow's path questions with direct Win32 calls that fill the caller's buffers. A
 * path that cannot be read or does not fit comes back empty, not cut short. Deletion goes to the
 * link-aware tree walk.
 */
#include "driver/shell.h"

#include "driver/shell_commands.h"

#include <windows.h>

void GetModulePath(PathBuffer& Path, WidePathBuffer& PathW) {
  const DWORD Length = GetModuleFileNameA(nullptr, Path.Data(), DWORD(PathBuffer::CAPACITY));
  // A path that was cut off is reported with the buffer's full size, so this test catches it along
  // with failure (0).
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
  // Not the shell's file operation: it enters junctions on older systems, and Unix links under
  // Wine, deleting what they point at.
  return RemoveTree(Folder, nullptr);
}
