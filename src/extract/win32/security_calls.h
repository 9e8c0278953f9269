#pragma once
// The system calls the security code makes, through a table that tests can swap: to refuse a
// privilege, to fail or record SetFileSecurity, and to count the attempts.

#include "fs/win32/windows_api.h"

struct SecurityCalls {
  decltype(&::OpenProcessToken) OpenProcessToken;
  decltype(&::LookupPrivilegeValueA) LookupPrivilegeValueA;
  decltype(&::AdjustTokenPrivileges) AdjustTokenPrivileges;
  decltype(&::SetFileSecurityA) SetFileSecurityA;
  decltype(&::SetFileSecurityW) SetFileSecurityW;
};

// The real calls.
extern const SecurityCalls WIN32_SECURITY_CALLS;
// The table in use; never null.
extern const SecurityCalls* ActiveSecurityCalls;

// The system's own check of a descriptor that passed IsWellFormedDescriptor: it is valid and
// its length is within Size.
[[nodiscard]] bool IsUsableDescriptor(const uint8_t* Data, size_t Size);
