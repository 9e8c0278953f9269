#pragma once
// The system calls fs/win32 makes on open files, and the version query, through a table that
// tests can swap: to fail the n-th read, write, seek or close, or to run the narrow (Windows
// 9x) branch of every call under an NT system.

#include "fs/win32/windows_api.h"

struct SystemCalls {
  decltype(&::CreateFileA) CreateFileA;
  decltype(&::CreateFileW) CreateFileW;
  decltype(&::ReadFile) ReadFile;
  decltype(&::WriteFile) WriteFile;
  decltype(&::SetFilePointer) SetFilePointer;
  decltype(&::CloseHandle) CloseHandle;
  decltype(&::SetEndOfFile) SetEndOfFile;
  decltype(&::GetVersionExA) GetVersionExA;
};

// The real calls.
extern const SystemCalls WIN32_SYSTEM_CALLS;
// The table in use; never null.
extern const SystemCalls* ActiveSystemCalls;

// Makes NtMajorVersion ask the system (through ActiveSystemCalls) again at its next call.
void ResetNtMajorVersion();
