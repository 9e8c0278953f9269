#include "base/crc32.h"

#include "base/byte_order.h"

namespace {

uint32_t CrcTable[256];
// Slicing-by-8: table K gives the CRC of a byte followed by K zero bytes.
uint32_t SliceTables[8][256];

void BuildTables() {
  for (uint32_t I = 0; I < 256; I++) {
    uint32_t C = I;
    for (int J = 0; J < 8; J++)
      C = (C & 1) ? (C >> 1) ^ 0xEDB88320u : C >> 1;
    CrcTable[I] = C;
  }
  for (uint32_t I = 0; I < 256; I++) {
    SliceTables[0][I] = CrcTable[I];
    for (int K = 1; K < 8; K++)
      SliceTables[K][I] = (SliceTables[K - 1][I] >> 8) ^ CrcTable[SliceTables[K - 1][I] & 0xFF];
  }
}

} // namespace

const uint32_t* Crc32Table() {
  if (CrcTable[1] == 0)
    BuildTables();
  return CrcTable;
}

uint32_t Crc32Bytewise(uint32_t Crc, const void* Data, size_t Size) {
  const uint32_t* Table = Crc32Table();
  const uint8_t* P = static_cast<const uint8_t*>(Data);
  for (size_t I = 0; I < Size; I++)
    Crc = Table[(Crc ^ P[I]) & 0xFF] ^ (Crc >> 8);
  return Crc;
}

uint32_t Crc32(uint32_t Crc, const void* Data, size_t Size) {
  Crc32Table();
  const uint8_t* P = static_cast<const uint8_t*>(Data);
  while (Size >= 8) {
    const uint32_t Low = ReadLe32(P) ^ Crc;
    const uint32_t High = ReadLe32(P + 4);
    Crc = SliceTables[7][Low & 0xFF] ^ SliceTables[6][(Low >> 8) & 0xFF] ^
          SliceTables[5][(Low >> 16) & 0xFF] ^ SliceTables[4][Low >> 24] ^
          SliceTables[3][High & 0xFF] ^ SliceTables[2][(High >> 8) & 0xFF] ^
          SliceTables[1][(High >> 16) & 0xFF] ^ SliceTables[0][High >> 24];
    P += 8;
    Size -= 8;
  }
  return Crc32Bytewise(Crc, P, Size);
}
