#pragma once
// The standard reflected CRC-32 (polynomial 0xEDB88320). Callers start from 0xFFFFFFFF and
// store or compare the complement of the result:
//   uint32_t Crc = ~Crc32(0xFFFFFFFF, Data, Size);

#include <cstddef>
#include <cstdint>

// The fastest form the processor allows; gives exactly the results of Crc32Bytewise.
[[nodiscard]] uint32_t Crc32(uint32_t Crc, const void* Data, size_t Size);

// Slicing-by-16, the fast path on processors without carry-less multiplication.
[[nodiscard]] uint32_t Crc32Sliced(uint32_t Crc, const void* Data, size_t Size);

// One table lookup per byte, with the 256-entry table built at first use.
[[nodiscard]] uint32_t Crc32Bytewise(uint32_t Crc, const void* Data, size_t Size);

// The 256-entry table; built on first use (detected by its entry 1 being 0).
const uint32_t* Crc32Table();

// Builds the tables and checks the processor now: both are otherwise done on first use, which
// threads that compute CRCs at the same time must not race for.
void PrepareCrc32();
