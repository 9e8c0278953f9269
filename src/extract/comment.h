#pragma once
// The data of named sub-blocks, read like an entry's (decrypted, decoded, CRC-checked) into
// memory or into a file, and on top of it the archive comment, which holds the
// self-extractor's script.

#include "base/dyn_array.h"

#include <cstdint>

class ArchiveReader;
class FileObject;

// The archive comment as narrow text, without a terminator: its count is its length. UTF-16
// comments are converted to the narrow code page. Returns whether at least one byte came out.
// The old comment form inside the main header yields nothing. The archive file's position is
// kept.
[[nodiscard]] bool LoadComment(ArchiveReader& Archive, DynArray<uint8_t>& Text);

// The data of the sub-block that Archive read last, from the data area it is positioned at,
// into Bytes or into File (exactly one of them). An encrypted sub-block needs the password of
// the archive's options; without one it is not read and nothing is reported. A header check
// failure (message 1135) and a CRC failure (message 1137) record EXIT_BAD_DATA; an unknown
// method or version is reported with message 1136 only. Returns whether the data was
// delivered intact.
[[nodiscard]] bool LoadSubBlockData(ArchiveReader& Archive, DynArray<uint8_t>* Bytes,
                                    FileObject* File);
