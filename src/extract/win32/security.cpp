#include "extract/security.h"

#include "archive/archive_reader.h"
#include "base/dyn_array.h"
#include "base/globals.h"
#include "base/message_id.h"
#include "base/report.h"
#include "extract/comment.h"
#include "extract/security_descriptor.h"
#include "extract/stream_name.h"
#include "extract/win32/security_calls.h"
#include "fs/charset.h"
#include "fs/file.h"
#include "fs/file_attributes.h"
#include "fs/finder.h"
#include "fs/platform.h"

const SecurityCalls WIN32_SECURITY_CALLS = {::OpenProcessToken, ::LookupPrivilegeValueA,
                                            ::AdjustTokenPrivileges, ::SetFileSecurityA,
                                            ::SetFileSecurityW};
const SecurityCalls* ActiveSecurityCalls = &WIN32_SECURITY_CALLS;

namespace {

constexpr DWORD BASE_SECURITY_INFORMATION =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

// Enables one privilege of Token; true when the call succeeded and the privilege was really
// assigned (the call also succeeds, with ERROR_NOT_ALL_ASSIGNED, when it was not).
bool EnablePrivilege(HANDLE Token, const char* Privilege) {
  TOKEN_PRIVILEGES List{};
  List.PrivilegeCount = 1;
  List.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!ActiveSecurityCalls->LookupPrivilegeValueA(nullptr, Privilege, &List.Privileges[0].Luid))
    return false;
  return ActiveSecurityCalls->AdjustTokenPrivileges(Token, FALSE, &List, 0, nullptr, nullptr) &&
         GetLastError() == ERROR_SUCCESS;
}

FILETIME AsFileTime(FileTime Time) {
  return FILETIME{DWORD(Time), DWORD(Time >> 32)};
}

} // namespace

bool IsUsableDescriptor(const uint8_t* Data, size_t Size) {
  if (!IsWellFormedDescriptor(Data, Size)) return false;
  auto* Descriptor = const_cast<uint8_t*>(Data);
  return IsValidSecurityDescriptor(Descriptor) && GetSecurityDescriptorLength(Descriptor) <= Size;
}

void EnableSecurityPrivileges() {
  RunGlobals& G = Globals();
  if (G.PrivilegesTried) return;
  G.PrivilegesTried = true;
  HANDLE Token = nullptr;
  if (!ActiveSecurityCalls->OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &Token))
    return;
  if (EnablePrivilege(Token, "SeSecurityPrivilege")) G.SecurityPrivilegeHeld = true;
  (void)EnablePrivilege(Token, "SeRestorePrivilege");
  CloseHandle(Token);
}

void ApplySecurity(ArchiveReader& Archive, const char* Name, const WideChar* NameW) {
  if (NtMajorVersion() == 0) return;
  DynArray<uint8_t> Descriptor;
  // No descriptor is this long: the data is not loaded at all.
  const bool Plausible = Archive.SubHeader.UnpackedSize <= MAX_DESCRIPTOR_SIZE;
  if (Plausible && !LoadSubBlockData(Archive, &Descriptor, nullptr)) return;
  EnableSecurityPrivileges();
  DWORD Information = BASE_SECURITY_INFORMATION;
  if (Globals().SecurityPrivilegeHeld) Information |= SACL_SECURITY_INFORMATION;
  // The system's own checks read the descriptor by its inner offsets: only a descriptor that
  // lies within its bytes reaches them.
  bool Applied = Plausible && IsUsableDescriptor(Descriptor.Begin(), Descriptor.Size());
  if (Applied) {
    auto* Bytes = static_cast<PSECURITY_DESCRIPTOR>(Descriptor.Begin());
    if (NameW != nullptr && *NameW != 0)
      Applied = ActiveSecurityCalls->SetFileSecurityW(reinterpret_cast<const wchar_t*>(NameW),
                                                      Information, Bytes) != FALSE;
    else
      Applied = ActiveSecurityCalls->SetFileSecurityA(Name, Information, Bytes) != FALSE;
  }
  if (!Applied) {
    ReportError(LoadMessage(MSG_SECURITY_NOT_APPLIED), Name);
    RecordExitCode(EXIT_WARNING);
  }
}

void ApplyStream(ArchiveReader& Archive, const char* Name, const WideChar* NameW) {
  if (NtMajorVersion() == 0) return;
  WidePathBuffer Host;
  if (NameW != nullptr && *NameW != 0)
    Host.Assign(NameW);
  else if (!ToWide(Name, Host.Data(), PATH_CAPACITY))
    Host.Clear();
  StoredStreamName StreamName;
  StreamName.Decode(Archive.SubHeader.SubBlockData.Begin(), Archive.SubHeader.SubBlockData.Size());
  StreamPathBuffer Path;
  if (BuildStreamPath(Host, StreamName, Path) != StreamPathResult::READY) {
    RecordExitCode(EXIT_BAD_DATA);
    return;
  }

  FoundFile Found;
  const bool HostFound = LookupFile(Name, NameW, Found);
  const bool ReadOnlyCleared = HostFound && (Found.Attributes & ATTRIBUTE_READONLY) != 0 &&
                               WriteAttributes(Name, NameW, Found.Attributes & ~ATTRIBUTE_READONLY);

  char NarrowPath[2 * MAX_STREAM_PATH];
  if (!ToNarrow(Path, NarrowPath, sizeof NarrowPath)) NarrowPath[0] = 0;
  // Destroyed on return: a stream whose data failed its checks is still open and is removed.
  FileObject Stream;
  if (Stream.CreateOrReport(NarrowPath, Path) && LoadSubBlockData(Archive, nullptr, &Stream))
    Stream.Close();
  // A stream that failed its checks goes before the host's times are put back: removing it
  // may touch them too.
  if (Stream.IsOpen()) (void)Stream.Delete();

  // Writing the stream changed the host's times.
  FileObject HostFile;
  if (HostFound && HostFile.Open(Name, NameW, true, true)) {
    const FILETIME Created = AsFileTime(Found.CreateFileTime);
    const FILETIME Accessed = AsFileTime(Found.AccessFileTime);
    const FILETIME Written = AsFileTime(Found.WriteFileTime);
    (void)SetFileTime(reinterpret_cast<HANDLE>(HostFile.Handle), &Created, &Accessed, &Written);
  }
  if (ReadOnlyCleared) (void)WriteAttributes(Name, NameW, Found.Attributes);
}
