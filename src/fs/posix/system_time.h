#pragma once
// FileTime (100 ns since 1601-01-01 UTC) and the system's timespec (since 1970).

#include "fs/file_time.h"

#include <ctime>

[[nodiscard]] FileTime ToFileTimeValue(const timespec& Time);
// A timespec for futimens and utimensat; UTIME_OMIT for a null time.
[[nodiscard]] timespec ToTimespecOrOmit(const FileTime* Time);
