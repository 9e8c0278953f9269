#pragma once
// The sub-blocks that follow an extracted entry and complete its output: its security
// descriptor ("ACL") and its alternate data streams ("STM").

#include "base/wide.h"

class ArchiveReader;
struct ExtractOptions;

// Acts on the sub-block header Archive read last, for the output named Name and NameW (null
// when empty): "ACL" is applied when Options restore security data, "STM" always; any other
// name is left alone. The file position afterwards is anywhere within the sub-block.
void ApplyEntrySubBlock(const ExtractOptions& Options, ArchiveReader& Archive, const char* Name,
                        const WideChar* NameW);
