#pragma once
// The choice of API: the wide (W) function with the wide name on the NT line when one is
// given, otherwise the narrow (A) function with the narrow name.

#include "fs/backend.h"
#include "fs/platform.h"
#include "fs/win32/windows_api.h"

[[nodiscard]] inline bool UseWide(const NameArgs& Names) {
  return Names.Wide != nullptr && NtMajorVersion() != 0;
}
[[nodiscard]] inline const wchar_t* AsWindows(const WideChar* S) {
  return reinterpret_cast<const wchar_t*>(S);
}
[[nodiscard]] inline wchar_t* AsWindows(WideChar* S) {
  return reinterpret_cast<wchar_t*>(S);
}
[[nodiscard]] inline FILETIME ToWindows(FileTime Time) {
  return FILETIME{DWORD(Time), DWORD(Time >> 32)};
}
[[nodiscard]] inline FileTime FromWindows(const FILETIME& Time) {
  return FileTime(Time.dwHighDateTime) << 32 | Time.dwLowDateTime;
}
