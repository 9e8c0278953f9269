#include "extract/entry_sub_block.h"

#include "archive/archive_reader.h"
#include "extract/extract_options.h"
#include "extract/security.h"

#include <cstring>

void ApplyEntrySubBlock(const ExtractOptions& Options, ArchiveReader& Archive, const char* Name,
                        const WideChar* NameW) {
  const EntryHeader& Header = Archive.SubHeader;
  const bool Security = std::strcmp(Header.Name, SUB_SECURITY) == 0;
  const bool Stream = std::strcmp(Header.Name, SUB_STREAM) == 0;
  if (!(Security && Options.RestoreSecurity) && !Stream) return;
  // The data area ends where the next block starts; the reader left the position after the
  // header bytes, which may be followed by a salt.
  Archive.Seek(Archive.NextBlockStart - int64_t(Header.PackedSize), SEEK_FROM_BEGIN);
  if (Security)
    ApplySecurity(Archive, Name, NameW);
  else
    ApplyStream(Archive, Name, NameW);
}
