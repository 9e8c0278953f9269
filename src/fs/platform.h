#pragma once
// Which system calls take a name. On the NT line a non-empty wide name goes to the wide (W)
// function, otherwise the narrow name to the narrow (A) one. The Linux build always passes
// the narrow (UTF-8) name, or the UTF-8 form of the wide name when no narrow one is given.

#include <cstdint>

// The major Windows version on the NT platform, 0 on any other platform (Linux included).
// Asks the system once.
[[nodiscard]] uint32_t NtMajorVersion();
