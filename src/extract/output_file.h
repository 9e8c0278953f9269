#pragma once
// Creating the output file of an entry: what happens when its path already exists (the
// replace question, a new name, a short-name alias in the way), then the file itself with the
// missing folders above it.

#include "base/bounded_string.h"

#include <cstdint>

class FileObject;

// Creates Out under Path (and PathW, which may be null or empty). When Path exists the user is
// asked (unless YesToAll or NoToAll decide): replace, skip (Rejected set, false), rename (Path
// takes the new name and PathW is emptied) or cancel (the run ends with EXIT_CANCELLED). The
// folders above Path are made only when a first attempt fails. Without Out, an existing file
// is removed instead so that a folder can take its place. Rejected may be null.
[[nodiscard]] bool CreateOutputFile(FileObject* Out, PathBuffer& Path, uint32_t DosTime,
                                    uint64_t UnpackedSize, bool* Rejected, WidePathBuffer* PathW);

// When Path exists only as the short 8.3 alias of a file with a different long name, gives
// that file a new alias by moving it to a temporary name and back, so that Path is free.
// Names never have aliases on Linux, so there it always returns false.
[[nodiscard]] bool FreeShortNameAlias(const char* Path, const WideChar* PathW);

// The temporary names tried: "rtmp" and 0, 123, 246, ... below 10000.
constexpr uint32_t SHORT_NAME_TEMP_STEP = 123;
constexpr uint32_t SHORT_NAME_TEMP_LIMIT = 10000;
