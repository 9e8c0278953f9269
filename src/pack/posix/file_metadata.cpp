/*
 * Presents a file's extended attributes as named streams and refuses requests for security
 * descriptors. ReadFileStreams turns the path's backslashes into slashes, lists the attribute
 * names, keeps those with the user prefix and reads each value into a FileStream. Names that
 * cannot be stored go to Skipped without failing the call, while a failed list or read returns
 * false with Error set. The helpers leave the cause in errno, which ReadFileStreams reads to tell
 * an unsupported file system from a real failure.
 */
#include "pack/file_metadata.h"

#include "base/bounded_string.h"
#include "fs/charset.h"

#include <cerrno>
#include <cstring>
#include <sys/xattr.h>

namespace {

constexpr char ATTRIBUTE_PREFIX[] = "user.";
constexpr size_t ATTRIBUTE_PREFIX_LENGTH = sizeof ATTRIBUTE_PREFIX - 1;

std::string SystemPath(std::string Path) {
  for (char& C : Path)
    if (C == '\\') C = '/';
  return Path;
}

bool IsNotSupported(int Error) {
  return Error == ENOTSUP || Error == EOPNOTSUPP;
}

// The value of one attribute; its size may change between the two calls.
bool ReadAttribute(const std::string& Path, const char* Name, std::vector<uint8_t>& Out) {
  // A value that grows between the size query and the read gives ERANGE, so both calls are
  // repeated, four times at most; one that shrinks is trimmed to the bytes read.
  for (int Attempt = 0; Attempt < 4; Attempt++) {
    const ssize_t Size = getxattr(Path.c_str(), Name, nullptr, 0);
    if (Size < 0) return false;
    Out.resize(size_t(Size));
    const ssize_t Got = getxattr(Path.c_str(), Name, Out.data(), Out.size());
    if (Got >= 0) {
      Out.resize(size_t(Got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

// The names of the file's attributes, each ending in a zero byte.
bool ListAttributes(const std::string& Path, std::vector<char>& Out) {
  for (int Attempt = 0; Attempt < 4; Attempt++) {
    const ssize_t Size = listxattr(Path.c_str(), nullptr, 0);
    if (Size < 0) return false;
    Out.resize(size_t(Size));
    // With a size of 0, listxattr would only report the size again and fill nothing.
    if (Size == 0) return true;
    const ssize_t Got = listxattr(Path.c_str(), Out.data(), Out.size());
    if (Got >= 0) {
      Out.resize(size_t(Got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

std::string ErrorOf(const std::string& What, const std::string& Path) {
  return What + " " + Path + ": " + std::strerror(errno);
}

} // namespace

bool CanReadFileDescriptors() {
  return false;
}

bool ReadFileDescriptor(const std::string& Path, const std::u16string& /*PathW*/,
                        std::vector<uint8_t>& /*Out*/, std::string& Error) {
  Error = "this system keeps no security descriptors (" + SystemPath(Path) +
          "); give one with --security-file";
  return false;
}

bool ReadFileStreams(const std::string& Path, const std::u16string& /*PathW*/,
                     std::vector<FileStream>& Out, std::vector<std::string>& Skipped,
                     std::string& Error) {
  const std::string Name = SystemPath(Path);
  std::vector<char> List;
  if (!ListAttributes(Name, List)) {
    // A file system without extended attributes has no streams to give: success, with Out
    // unchanged.
    if (IsNotSupported(errno)) return true;
    Error = ErrorOf("cannot list the extended attributes of", Name);
    return false;
  }
  // Names lie back to back: with user.a, zero, user.b, zero, the first step is 6 + 1, from 0 to 7.
  for (size_t At = 0; At < List.size(); At += std::strlen(List.data() + At) + 1) {
    const char* Attribute = List.data() + At;
    // Only user attributes are streams; the others belong to the system.
    if (std::strncmp(Attribute, ATTRIBUTE_PREFIX, ATTRIBUTE_PREFIX_LENGTH) != 0) continue;
    WidePathBuffer Wide;
    Utf8ToWide(Attribute + ATTRIBUTE_PREFIX_LENGTH, Wide.Data(), PATH_CAPACITY);
    FileStream Stream;
    // A colon takes the place of the prefix: user.note becomes :note.
    Stream.Name = u":";
    Stream.Name += Wide.Data();
    // A name that is not valid UTF-8 would come back as another name.
    char Back[PATH_CAPACITY];
    const bool RoundTrips = ToNarrow(Wide, Back, sizeof Back) &&
                            std::strcmp(Back, Attribute + ATTRIBUTE_PREFIX_LENGTH) == 0;
    if (!RoundTrips || !IsStorableStreamName(Stream.Name)) {
      Skipped.push_back(Name + ": " + Attribute);
      continue;
    }
    if (!ReadAttribute(Name, Attribute, Stream.Data)) {
      Error = ErrorOf("cannot read the extended attribute " + std::string(Attribute) + " of", Name);
      return false;
    }
    Out.push_back(std::move(Stream));
  }
  return true;
}
