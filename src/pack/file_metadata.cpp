/*
 * Writes the sub-blocks that follow an entry: first its security descriptor, then one for each
 * stream. LoadDescriptorFile can fill the MetadataChoice beforehand, and WriteEntryMetadata then
 * works from that choice for one file at a time. The field builders make the headers, and the
 * contents go to the writer unchanged. The first failure stops the work and comes back as false
 * with Error set.
 */
#include "pack/file_metadata.h"

#include "archive/block_format.h"
#include "base/bounded_string.h"
#include "fs/file.h"

#include <utility>

namespace {

// The version a stored sub-block needs.
constexpr uint8_t STORED_VERSION = 20;
// Larger than any descriptor, with room for the oversized ones that tests store.
constexpr int64_t MAX_DESCRIPTOR_FILE = int64_t(1) << 20;

} // namespace

bool LoadDescriptorFile(const std::string& Path, const std::u16string& PathW,
                        MetadataChoice& Choice, std::string& Error) {
  FileObject File;
  File.ReportErrors = false;
  const WidePathBuffer Wide(PathW.c_str());
  if (!File.Open(Path.c_str(), PathW.empty() ? nullptr : Wide.Data())) {
    Error = "cannot open " + Path;
    return false;
  }
  const int64_t Length = File.GetLength();
  // The bound comes before the resize and the int32_t casts below, so neither sees a negative or
  // huge length; exactly 1 << 20 bytes is still accepted.
  if (Length < 0 || Length > MAX_DESCRIPTOR_FILE) {
    Error = Path + " is too large for a security descriptor";
    return false;
  }
  Choice.FixedDescriptor.resize(size_t(Length));
  // An empty file is accepted without a read and gives an empty descriptor; a short read counts as
  // a failure.
  if (Length != 0 && File.Read(Choice.FixedDescriptor.data(), int32_t(Length)) != int32_t(Length)) {
    Error = "cannot read " + Path;
    return false;
  }
  // Set only after a full read, so a failure leaves both switches as they were.
  Choice.UseFixedDescriptor = true;
  Choice.Security = true;
  return true;
}

bool IsStorableStreamName(const std::u16string& Name) {
  if (Name.size() < 2 || Name.size() > 256 || Name[0] != u':') return false;
  // Starts behind the leading colon, so a second one, as in ":a:b", is refused.
  for (size_t I = 1; I < Name.size(); I++)
    if (Name[I] == 0 || Name[I] == u'\\' || Name[I] == u'/' || Name[I] == u':') return false;
  return true;
}

EntryFields SecurityFields() {
  EntryFields Fields;
  Fields.Type = SUB_BLOCK;
  Fields.Name = SUB_SECURITY;
  Fields.UnpackVersion = STORED_VERSION;
  return Fields;
}

EntryFields StreamFields(const std::u16string& Name) {
  EntryFields Fields;
  Fields.Type = SUB_BLOCK;
  Fields.Name = SUB_STREAM;
  Fields.UnpackVersion = STORED_VERSION;
  // Low byte first whatever the host's byte order: ":a" becomes 3A 00 61 00.
  for (const char16_t Unit : Name) {
    Fields.SubBlockData.push_back(uint8_t(Unit));
    Fields.SubBlockData.push_back(uint8_t(Unit >> 8));
  }
  return Fields;
}

bool WriteEntryMetadata(ArchiveWriter& Writer, const MetadataChoice& Choice,
                        const std::string& Path, const std::u16string& PathW,
                        const EntryOptions& Options, std::vector<std::string>& Skipped,
                        std::string& Error) {
  if (Choice.Security) {
    std::vector<uint8_t> Own;
    if (!Choice.UseFixedDescriptor && !ReadFileDescriptor(Path, PathW, Own, Error)) return false;
    const std::vector<uint8_t>& Descriptor =
        Choice.UseFixedDescriptor ? Choice.FixedDescriptor : Own;
    if (!Writer.AddSubBlock(SecurityFields(), Descriptor.data(), Descriptor.size(), Options)) {
      Error = Writer.Error();
      return false;
    }
  }
  if (Choice.Streams) {
    std::vector<FileStream> Streams;
    if (!ReadFileStreams(Path, PathW, Streams, Skipped, Error)) return false;
    for (const FileStream& Stream : Streams) {
      if (!Writer.AddSubBlock(StreamFields(Stream.Name), Stream.Data.data(), Stream.Data.size(),
                              Options)) {
        Error = Writer.Error();
        return false;
      }
    }
  }
  return true;
}
