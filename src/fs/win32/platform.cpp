/*
 * Tells the NT line from Windows 9x by asking the system once and keeping the answer until a
 * reset; 0 also stands for a failed query.
 */
#include "fs/platform.h"

#include "fs/win32/system_calls.h"

namespace {

bool VersionKnown = false;
uint32_t MajorVersion = 0;

} // namespace

uint32_t NtMajorVersion() {
  if (!VersionKnown) {
    OSVERSIONINFOA Info{};
    Info.dwOSVersionInfoSize = sizeof Info;
    MajorVersion =
        ActiveSystemCalls->GetVersionExA(&Info) && Info.dwPlatformId == VER_PLATFORM_WIN32_NT
            ? Info.dwMajorVersion
            : 0;
    VersionKnown = true;
  }
  return MajorVersion;
}

void ResetNtMajorVersion() {
  VersionKnown = false;
}
