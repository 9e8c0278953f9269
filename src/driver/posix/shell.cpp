/*
 * Answers the stub's questions about its own path and current folder, and removes folder trees,
 * through Linux calls. Callers hold paths with backslashes, so a path is turned to slashes on its
 * way into the system and back on its way out. When the module path or the current folder cannot
 * be had, the caller's buffer is left empty.
 */
#include "driver/shell.h"

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <unistd.h>

namespace {

// The core's backslashes and the system's slashes.
void ToSystemPath(const char* Core, PathBuffer& Out) {
  Out.Assign(Core);
  for (size_t I = 0; Out[I] != 0; I++)
    if (Out[I] == '\\') Out[I] = '/';
}

[[nodiscard]] bool ToCorePath(const char* System, PathBuffer& Out) {
  if (!Out.Assign(System)) {
    Out.Clear();
    return false;
  }
  for (size_t I = 0; Out[I] != 0; I++)
    if (Out[I] == '/') Out[I] = '\\';
  return true;
}

// nftw stops at the first nonzero return, so one item that cannot be removed ends the walk and
// DeleteFolderTree returns false.
int RemoveOne(const char* Path, const struct stat*, int Kind, struct FTW*) {
  const int Result = Kind == FTW_DP ? rmdir(Path) : unlink(Path);
  return Result == 0 ? 0 : 1;
}

} // namespace

void GetModulePath(PathBuffer& Path, WidePathBuffer& PathW) {
  char Buffer[PATH_CAPACITY];
  const ssize_t Length = readlink("/proc/self/exe", Buffer, sizeof Buffer - 1);
  PathW.Clear();
  if (Length <= 0 || size_t(Length) >= sizeof Buffer - 1) { // failed, or possibly cut
    Path.Clear();
    return;
  }
  // readlink writes no terminator; the call above kept one byte free for it.
  Buffer[Length] = 0;
  (void)ToCorePath(Buffer, Path);
}

void PublishModulePath(const char* ModulePath) {
  PathBuffer System;
  ToSystemPath(ModulePath, System);
  setenv("sfxname", System, 1);
}

bool GetCurrentFolder(PathBuffer& Folder) {
  char Buffer[PATH_CAPACITY];
  if (getcwd(Buffer, sizeof Buffer) == nullptr) {
    Folder.Clear();
    return false;
  }
  return ToCorePath(Buffer, Folder);
}

bool SetCurrentFolder(const char* Folder) {
  PathBuffer System;
  ToSystemPath(Folder, System);
  return System[0] != 0 && chdir(System) == 0;
}

bool DeleteFolderTree(const char* Folder) {
  PathBuffer System;
  ToSystemPath(Folder, System);
  // Depth first, and FTW_PHYS: a link is removed as itself, its target is never entered.
  return nftw(System, RemoveOne, 16, FTW_DEPTH | FTW_PHYS) == 0;
}
