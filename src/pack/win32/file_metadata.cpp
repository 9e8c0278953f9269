/*
 * Reads what Windows keeps beside a file's ordinary data: its security descriptor and its named
 * streams. Both readers first settle on a wide name, taking the caller's or converting the narrow
 * path, and report failures through Error with the system's code. Stream listing strips each name
 * to its stored form and then opens the stream under the file's name plus that form.
 */
#include "pack/file_metadata.h"

#include "base/bounded_string.h"
#include "fs/charset.h"
#include "fs/win32/windows_api.h"

namespace {

constexpr wchar_t DATA_SUFFIX[] = L":$DATA";
// Counts characters without the terminating null.
constexpr size_t DATA_SUFFIX_LENGTH = 6;

// An empty result means the conversion failed; callers pass it on, and the system call reports the
// error.
std::u16string WideOf(const std::string& Path, const std::u16string& PathW) {
  if (!PathW.empty()) return PathW;
  WidePathBuffer Wide;
  if (!ToWide(Path.c_str(), Wide.Data(), PATH_CAPACITY)) return std::u16string();
  return std::u16string(Wide.Data());
}

const wchar_t* AsWindows(const std::u16string& S) {
  return reinterpret_cast<const wchar_t*>(S.c_str());
}

std::string SystemError(const std::string& What) {
  return What + " (error " + std::to_string(GetLastError()) + ")";
}

// Size only sets the initial reservation; the loop reads until a read returns zero bytes, so Out
// ends up as long as what was really read.
bool ReadWhole(const std::u16string& Name, uint64_t Size, std::vector<uint8_t>& Out) {
  const HANDLE File = CreateFileW(AsWindows(Name), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (File == INVALID_HANDLE_VALUE) return false;
  Out.clear();
  Out.reserve(size_t(Size));
  uint8_t Buffer[65536];
  DWORD Got = 0;
  bool Ok = true;
  while ((Ok = ReadFile(File, Buffer, sizeof Buffer, &Got, nullptr) != FALSE) && Got != 0)
    Out.insert(Out.end(), Buffer, Buffer + Got);
  CloseHandle(File);
  return Ok;
}

} // namespace

bool CanReadFileDescriptors() {
  return true;
}

bool ReadFileDescriptor(const std::string& Path, const std::u16string& PathW,
                        std::vector<uint8_t>& Out, std::string& Error) {
  const std::u16string Name = WideOf(Path, PathW);
  // The system ACL is left out, because reading it needs a privilege that ordinary accounts lack.
  const SECURITY_INFORMATION Information =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  // The first call has no buffer and is expected to fail; it serves to learn the size. Needed
  // staying 0 means a real failure, such as a missing file.
  DWORD Needed = 0;
  (void)GetFileSecurityW(AsWindows(Name), Information, nullptr, 0, &Needed);
  if (Needed != 0) {
    Out.resize(Needed);
    if (GetFileSecurityW(AsWindows(Name), Information, Out.data(), Needed, &Needed)) {
      Out.resize(Needed);
      return true;
    }
  }
  Error = SystemError("cannot read the security descriptor of " + Path);
  return false;
}

bool ReadFileStreams(const std::string& Path, const std::u16string& PathW,
                     std::vector<FileStream>& Out, std::vector<std::string>& Skipped,
                     std::string& Error) {
  const std::u16string Name = WideOf(Path, PathW);
  WIN32_FIND_STREAM_DATA Found{};
  const HANDLE Find = FindFirstStreamW(AsWindows(Name), FindStreamInfoStandard, &Found, 0);
  if (Find == INVALID_HANDLE_VALUE) {
    // No streams, or a file system that has none.
    const DWORD Code = GetLastError();
    if (Code == ERROR_HANDLE_EOF || Code == ERROR_INVALID_FUNCTION ||
        Code == ERROR_INVALID_PARAMETER)
      return true;
    Error = SystemError("cannot list the streams of " + Path);
    return false;
  }
  bool Ok = true;
  // FindFirstStreamW has already delivered one stream, so the body runs before the first advance.
  // A continue still evaluates the loop condition and so moves on to the next stream.
  do {
    std::u16string Stream(reinterpret_cast<const char16_t*>(Found.cStreamName));
    // The unnamed stream is the file's data itself.
    if (Stream == u"::$DATA") continue;
    // ":notes:$DATA" becomes ":notes". The leading colon stays, so that appending the name to the
    // file's path gives a name CreateFileW can open.
    if (Stream.size() > DATA_SUFFIX_LENGTH &&
        Stream.compare(Stream.size() - DATA_SUFFIX_LENGTH, DATA_SUFFIX_LENGTH,
                       reinterpret_cast<const char16_t*>(DATA_SUFFIX)) == 0)
      Stream.resize(Stream.size() - DATA_SUFFIX_LENGTH);
    char Shown[4 * PATH_CAPACITY];
    if (!ToNarrow(Stream.c_str(), Shown, sizeof Shown)) Shown[0] = 0;
    if (!IsStorableStreamName(Stream)) {
      Skipped.push_back(Path + Shown);
      continue;
    }
    FileStream Entry;
    Entry.Name = Stream;
    // A failure ends the listing but goes through FindClose; streams read earlier stay in Out.
    if (!ReadWhole(Name + Stream, uint64_t(Found.StreamSize.QuadPart), Entry.Data)) {
      Error = SystemError("cannot read the stream " + Path + Shown);
      Ok = false;
      break;
    }
    Out.push_back(std::move(Entry));
  } while (FindNextStreamW(Find, &Found));
  FindClose(Find);
  return Ok;
}
