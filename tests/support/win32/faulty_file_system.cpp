/*
 * Substitutes four entries of the system call table for the lifetime of a FaultyFileSystem and
 * lets the others stay real. The wrappers share one plan of counted calls and report failures as
 * Windows does, by a return value plus the last error. A failing write does its partial output and
 * reports the error in the same call.
 */
#include "support/faulty_file_system.h"

#include "fs/win32/system_calls.h"

namespace {

SystemCalls Faulty;

BOOL WINAPI FaultyReadFile(HANDLE File, LPVOID Buffer, DWORD Size, LPDWORD Read,
                           LPOVERLAPPED Overlapped) {
  if (ActiveFaultPlan.CountAndCheck(FileCall::READ)) {
    if (Read != nullptr) *Read = 0;
    SetLastError(ERROR_READ_FAULT);
    return FALSE;
  }
  return WIN32_SYSTEM_CALLS.ReadFile(File, Buffer, Size, Read, Overlapped);
}

BOOL WINAPI FaultyWriteFile(HANDLE File, LPCVOID Data, DWORD Size, LPDWORD Written,
                            LPOVERLAPPED Overlapped) {
  if (!ActiveFaultPlan.CountAndCheck(FileCall::WRITE))
    return WIN32_SYSTEM_CALLS.WriteFile(File, Data, Size, Written, Overlapped);
  const DWORD Partial = ActiveFaultPlan.PartialBytes < Size ? ActiveFaultPlan.PartialBytes : Size;
  DWORD Done = 0;
  // Done holds what the real write achieved, so the caller learns of the partial output although
  // the call returns FALSE. The last error is set afterwards because the real call may change it.
  if (Partial != 0) WIN32_SYSTEM_CALLS.WriteFile(File, Data, Partial, &Done, Overlapped);
  if (Written != nullptr) *Written = Done;
  SetLastError(ERROR_DISK_FULL);
  return FALSE;
}

DWORD WINAPI FaultySetFilePointer(HANDLE File, LONG Low, PLONG High, DWORD Method) {
  if (ActiveFaultPlan.CountAndCheck(FileCall::SEEK)) {
    SetLastError(ERROR_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  return WIN32_SYSTEM_CALLS.SetFilePointer(File, Low, High, Method);
}

BOOL WINAPI FaultyCloseHandle(HANDLE Handle) {
  if (ActiveFaultPlan.CountAndCheck(FileCall::CLOSE)) {
    WIN32_SYSTEM_CALLS.CloseHandle(Handle); // the handle is gone either way
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  return WIN32_SYSTEM_CALLS.CloseHandle(Handle);
}

} // namespace

FaultyFileSystem::FaultyFileSystem() {
  ActiveFaultPlan = FaultPlan();
  Faulty = WIN32_SYSTEM_CALLS;
  Faulty.ReadFile = FaultyReadFile;
  Faulty.WriteFile = FaultyWriteFile;
  Faulty.SetFilePointer = FaultySetFilePointer;
  Faulty.CloseHandle = FaultyCloseHandle;
  ActiveSystemCalls = &Faulty;
}

FaultyFileSystem::~FaultyFileSystem() {
  ActiveSystemCalls = &WIN32_SYSTEM_CALLS;
}
