#pragma once
// Bytes from the operating system's cryptographic random source (salts).

#include <cstddef>

// Fills Size bytes; false when the system could not give them.
[[nodiscard]] bool FillSystemRandom(void* Data, size_t Size);
