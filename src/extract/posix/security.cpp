#include "extract/security.h"

#include "archive/archive_reader.h"
#include "base/dyn_array.h"
#include "base/globals.h"
#include "base/report.h"
#include "extract/comment.h"
#include "extract/stream_name.h"
#include "fs/charset.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Linux's limits for one extended attribute (XATTR_NAME_MAX, XATTR_SIZE_MAX).
constexpr size_t MAX_ATTRIBUTE_NAME = 255;
constexpr uint64_t MAX_ATTRIBUTE_VALUE = 65536;
constexpr char ATTRIBUTE_PREFIX[] = "user.";

// The file system keeps no user attributes, or none of this name or size.
bool IsUnsupported(int Error) {
  return Error == ENOTSUP || Error == EOPNOTSUPP || Error == E2BIG || Error == ERANGE ||
         Error == ENOSPC;
}

// "user." and the bare stream name in UTF-8; false when it does not fit.
bool MakeAttributeName(const StoredStreamName& Stream, BoundedString<char, 1024>& Out) {
  BoundedString<WideChar, MAX_STREAM_NAME + 1> Bare;
  const size_t Length = BareStreamNameLength(Stream.Units, Stream.UnitCount);
  for (size_t I = 0; I < Length; I++)
    (void)Bare.Append(Stream.Units[1 + I]);
  char Utf8[4 * MAX_STREAM_NAME + 1];
  if (!ToNarrow(Bare, Utf8, sizeof Utf8)) return false;
  Out.Assign(ATTRIBUTE_PREFIX);
  return Out.Append(Utf8) && Out.Length() <= MAX_ATTRIBUTE_NAME;
}

void ReportStreamNotCreated(const StreamPathBuffer& Path) {
  char Shown[3 * MAX_STREAM_PATH];
  if (!ToNarrow(Path, Shown, sizeof Shown)) Shown[0] = 0;
  ReportCreateError(Shown);
  RecordExitCode(EXIT_CREATE_FAILED);
}

// Stores the attribute on the file at Path; a file without write permission for its owner
// gets it for the moment (the attribute needs it), and its mode back afterwards. Returns 0 or
// the error.
int StoreAttribute(const char* Path, const char* Attribute, const DynArray<uint8_t>& Value) {
  const int Fd = open(Path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (Fd < 0) return errno;
  int Error = 0;
  struct stat Info {};
  if (fstat(Fd, &Info) != 0) Error = errno;
  const bool Writable = (Info.st_mode & S_IWUSR) != 0;
  if (Error == 0 && !Writable && fchmod(Fd, (Info.st_mode & 07777) | S_IWUSR) != 0) Error = errno;
  if (Error == 0 && fsetxattr(Fd, Attribute, Value.Begin(), Value.Size(), 0) != 0) Error = errno;
  if (!Writable) (void)fchmod(Fd, Info.st_mode & 07777);
  close(Fd);
  return Error;
}

} // namespace

void EnableSecurityPrivileges() {
  // There is nothing to ask for: descriptors are never set here.
  Globals().PrivilegesTried = true;
}

void ApplySecurity(ArchiveReader& /*Archive*/, const char* /*Name*/, const WideChar* /*NameW*/) {
  // A Windows descriptor has no meaning on this system: the sub-block is read past.
}

void ApplyStream(ArchiveReader& Archive, const char* Name, const WideChar* NameW) {
  // The same checks as on Windows, so that an archive is refused alike on both systems.
  WidePathBuffer Host;
  if (NameW != nullptr && *NameW != 0)
    Host.Assign(NameW);
  else if (!ToWide(Name, Host.Data(), PATH_CAPACITY))
    Host.Clear();
  StoredStreamName Stream;
  Stream.Decode(Archive.SubHeader.SubBlockData.Begin(), Archive.SubHeader.SubBlockData.Size());
  StreamPathBuffer StreamPath;
  if (BuildStreamPath(Host, Stream, StreamPath) != StreamPathResult::READY) {
    RecordExitCode(EXIT_BAD_DATA);
    return;
  }

  // Streams that no attribute can hold are read past.
  BoundedString<char, 1024> Attribute;
  if (!MakeAttributeName(Stream, Attribute) || Archive.SubHeader.UnpackedSize > MAX_ATTRIBUTE_VALUE)
    return;
  // The file layer's choice: the narrow name, or the narrow form of the wide one without it.
  PathBuffer Path(Name);
  if (Path.Empty() && (NameW == nullptr || !ToNarrow(NameW, Path.Data(), PATH_CAPACITY))) return;
  for (char* P = Path.Data(); *P != 0; P++)
    if (*P == '\\') *P = '/';

  DynArray<uint8_t> Value;
  if (!LoadSubBlockData(Archive, &Value, nullptr)) return;
  const int Error = StoreAttribute(Path, Attribute, Value);
  if (Error != 0 && !IsUnsupported(Error)) ReportStreamNotCreated(StreamPath);
}
