// FileObject's system side on Windows, through the swappable SystemCalls table.
#include "fs/backend.h"
#include "fs/win32/system_calls.h"
#include "fs/win32/wide_names.h"

namespace {

HANDLE AsHandle(FileHandle Handle) {
  return reinterpret_cast<HANDLE>(Handle);
}

// Both branches get the same arguments, and a failure is turned into INVALID_FILE_HANDLE, so
// callers need not know the Windows value.
FileHandle CreateByChoice(const NameArgs& Names, DWORD Access, DWORD Share, DWORD Disposition,
                          DWORD Flags) {
  const HANDLE Handle = UseWide(Names)
                            ? ActiveSystemCalls->CreateFileW(AsWindows(Names.Wide), Access, Share,
                                                             nullptr, Disposition, Flags, nullptr)
                            : ActiveSystemCalls->CreateFileA(Names.Narrow, Access, Share, nullptr,
                                                             Disposition, Flags, nullptr);
  return Handle == INVALID_HANDLE_VALUE ? INVALID_FILE_HANDLE
                                        : reinterpret_cast<FileHandle>(Handle);
}

// SetFilePointer fails only when it returns INVALID_SET_FILE_POINTER and sets an error.
bool MovePointer(FileHandle Handle, int64_t Offset, DWORD Method, int64_t* Position) {
  // SetFilePointer takes the offset in two halves: 0x100000010 becomes a High of 1 and a low half
  // of 0x10.
  LONG High = LONG(Offset >> 32);
  // A low half of 0xFFFFFFFF is also a valid position, so an old error code must be cleared or it
  // would turn that success into a failure.
  SetLastError(NO_ERROR);
  const DWORD Low =
      ActiveSystemCalls->SetFilePointer(AsHandle(Handle), LONG(Offset), &High, Method);
  if (Low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
  // High now holds the upper half of the new position; a High of 1 and a Low of 16 give
  // 4294967312.
  if (Position != nullptr) *Position = int64_t(uint64_t(uint32_t(High)) << 32 | Low);
  return true;
}

} // namespace

// Without ShareWrite the open fails while another handle has the file open for writing.
FileHandle OsOpenFile(const NameArgs& Names, bool Update, bool ShareWrite) {
  return CreateByChoice(Names, GENERIC_READ | (Update ? GENERIC_WRITE : 0),
                        FILE_SHARE_READ | (ShareWrite ? FILE_SHARE_WRITE : 0), OPEN_EXISTING,
                        FILE_FLAG_SEQUENTIAL_SCAN);
}

// CREATE_ALWAYS empties an existing file of that name. Others may open the new file for reading
// but not for writing.
FileHandle OsCreateFile(const NameArgs& Names) {
  return CreateByChoice(Names, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, 0);
}

bool OsCloseFile(FileHandle Handle) {
  return ActiveSystemCalls->CloseHandle(AsHandle(Handle));
}

// Read is set on failure as well. At the end of a file the call succeeds with Read at 0.
bool OsReadFile(FileHandle Handle, void* Buffer, uint32_t Size, uint32_t& Read) {
  DWORD Count = 0;
  const bool Success = ActiveSystemCalls->ReadFile(AsHandle(Handle), Buffer, Size, &Count, nullptr);
  Read = Count;
  return Success;
}

bool OsWriteFile(FileHandle Handle, const void* Data, uint32_t Size, uint32_t& Written) {
  DWORD Count = 0;
  const bool Success = ActiveSystemCalls->WriteFile(AsHandle(Handle), Data, Size, &Count, nullptr);
  Written = Count;
  return Success;
}

// Method goes to Windows unchanged, so the SeekMethod values must match FILE_BEGIN, FILE_CURRENT
// and FILE_END.
bool OsSeekFile(FileHandle Handle, int64_t Offset, SeekMethod Method) {
  return MovePointer(Handle, Offset, Method, nullptr);
}

// Moving by 0 from the current position reports it without changing it.
bool OsTellFile(FileHandle Handle, int64_t& Position) {
  return MovePointer(Handle, 0, FILE_CURRENT, &Position);
}

// The file ends at the current position afterwards, so seek there first.
bool OsTruncateFile(FileHandle Handle) {
  return ActiveSystemCalls->SetEndOfFile(AsHandle(Handle));
}

void OsSetFileTimes(FileHandle Handle, const FileTime* Modified, const FileTime* Created,
                    const FileTime* Accessed) {
  FILETIME Times[3];
  // Reordered from the parameters to what SetFileTime expects; a null entry leaves that time
  // alone.
  const FileTime* Given[3] = {Created, Accessed, Modified};
  FILETIME* Taking[3] = {};
  for (int I = 0; I < 3; I++)
    if (Given[I] != nullptr) {
      Times[I] = ToWindows(*Given[I]);
      Taking[I] = &Times[I];
    }
  (void)SetFileTime(AsHandle(Handle), Taking[0], Taking[1], Taking[2]);
}

bool OsIsCharOrPipe(FileHandle Handle) {
  const DWORD Type = GetFileType(AsHandle(Handle));
  return Type == FILE_TYPE_CHAR || Type == FILE_TYPE_PIPE;
}
