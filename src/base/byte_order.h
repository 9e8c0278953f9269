/*
 * Builds and splits integers one byte at a time, so the results depend neither on the host's byte
 * order nor on the alignment of P.
 */
#pragma once
// Little-endian reads and writes: every on-disk number of the archive is little-endian.

#include <cstdint>

inline uint16_t ReadLe16(const uint8_t* P) { return uint16_t(P[0] | (P[1] << 8)); }
inline uint32_t ReadLe32(const uint8_t* P) {
  // Each byte is widened before its shift: as a promoted int, a byte of 0x80 or more would
  // overflow when moved up by 24.
  return uint32_t(P[0]) | (uint32_t(P[1]) << 8) | (uint32_t(P[2]) << 16) | (uint32_t(P[3]) << 24);
}
inline uint64_t ReadLe64(const uint8_t* P) {
  return uint64_t(ReadLe32(P)) | (uint64_t(ReadLe32(P + 4)) << 32);
}
inline void WriteLe16(uint8_t* P, uint16_t V) {
  P[0] = uint8_t(V);
  P[1] = uint8_t(V >> 8);
}
inline void WriteLe32(uint8_t* P, uint32_t V) {
  for (int I = 0; I < 4; I++)
    P[I] = uint8_t(V >> (8 * I));
}
inline void WriteLe64(uint8_t* P, uint64_t V) {
  WriteLe32(P, uint32_t(V));
  WriteLe32(P + 4, uint32_t(V >> 32));
}
