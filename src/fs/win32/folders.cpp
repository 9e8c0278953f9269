/*
 * Creates folders, sets their times and resolves full paths through the Windows API. Creation
 * takes the wide or narrow call as UseWide decides, while the other two functions work on the
 * narrow name alone. Failures to set attributes or times are not reported to the caller.
 */
#include "fs/folders.h"

#include "fs/file_attributes.h"
#include "fs/win32/wide_names.h"

CreateFolderResult CreateFolder(const char* Name, const WideChar* NameW, uint32_t Attributes) {
  NameArgs Names;
  if (!Names.Prepare(Name, NameW)) return FOLDER_FAILED;
  const bool Created = UseWide(Names) ? CreateDirectoryW(AsWindows(Names.Wide), nullptr)
                                      : CreateDirectoryA(Names.Narrow, nullptr);
  if (Created) {
    (void)WriteAttributes(Name, NameW, Attributes);
    return FOLDER_CREATED;
  }
  // Read straight after the failed call, before another one can replace it. A folder that already
  // exists ends as FOLDER_FAILED.
  const DWORD Error = GetLastError();
  return Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND ? FOLDER_PARENT_MISSING
                                                                        : FOLDER_FAILED;
}

void SetFolderTimes(const char* Name, const TimeValue* Modified, const TimeValue* Created,
                    const TimeValue* Accessed) {
  // Windows 9x cannot open a folder.
  if (NtMajorVersion() == 0 || BoundedLength(Name, PATH_CAPACITY) >= PATH_CAPACITY) return;
  FILETIME Times[3];
  // The order SetFileTime expects; an entry left null in Taking keeps that time unchanged.
  const TimeValue* Given[3] = {Created, Accessed, Modified};
  FILETIME* Taking[3] = {};
  for (int I = 0; I < 3; I++) {
    FileTime Utc;
    if (Given[I] != nullptr && Given[I]->HasValue() && Given[I]->ToFileTime(Utc)) {
      Times[I] = ToWindows(Utc);
      Taking[I] = &Times[I];
    }
  }
  const DWORD Saved = GetFileAttributesA(Name);
  const bool ReadOnly = Saved != INVALID_FILE_ATTRIBUTES && (Saved & FILE_ATTRIBUTE_READONLY) != 0;
  if (ReadOnly) SetFileAttributesA(Name, 0);
  // Windows opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
  const HANDLE Folder = CreateFileA(Name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (Folder != INVALID_HANDLE_VALUE) {
    (void)SetFileTime(Folder, Taking[0], Taking[1], Taking[2]);
    CloseHandle(Folder);
  }
  // Runs whether or not the open succeeded, so the cleared attributes come back.
  if (ReadOnly) SetFileAttributesA(Name, Saved);
}

void GetFullPath(const char* Name, char* Out) {
  // A separate buffer lets Out be the same memory as Name.
  char Full[PATH_CAPACITY];
  const DWORD Length = GetFullPathNameA(Name, sizeof Full, Full, nullptr);
  // A full path that does not fit is treated like a failed call.
  if (Length == 0 || Length >= sizeof Full) {
    if (Out != Name) CopyBounded(Out, PATH_CAPACITY, Name);
    return;
  }
  CopyBounded(Out, PATH_CAPACITY, Full);
}
