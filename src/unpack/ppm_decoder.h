#pragma once
// The PPM side of the decoder: reads PPM block headers and decodes one byte value at a time with
// the shared PPM model (ppm/model.h) and the carry-less range decoder. The escape protocol on top
// of the decoded values (literals, matches, filter records, block switches, the end code) is the
// Unpacker's.
//
// The model, its memory and the escape character outlive a block and an entry: a later header
// without the new-model bit continues the model exactly where the previous PPM block left it,
// with a freshly initialised range decoder.
//
// Block header: a first byte F (bit 7 set: PPM; bit 6: an escape character follows; bit 5: a new
// model follows; bits 4-0: the order field), the memory byte M if bit 5, the escape character if
// bit 6, then the coded data, whose first 4 bytes start the range decoder. The model memory is
// (M + 1) MB; the order is the field plus one, and above 16 it grows in steps of 3 (19, 22, ...,
// 64). Order 1 frees the model memory.

#include "ppm/model.h"
#include "unpack/range_decoder.h"

#include <cstdint>

inline constexpr uint8_t PPM_HEADER_PPM = 0x80;
inline constexpr uint8_t PPM_HEADER_ESCAPE = 0x40;
inline constexpr uint8_t PPM_HEADER_NEW_MODEL = 0x20;
inline constexpr uint8_t PPM_HEADER_ORDER_MASK = 0x1F;
inline constexpr uint32_t PPM_MEMORY_UNIT = 1u << 20;

// What follows the escape character in the decoded values.
enum PpmEscapeCode : uint8_t {
  PPM_ESCAPE_NEW_BLOCK = 0,  // a new block header (LZ or PPM) at the next input byte
  PPM_ESCAPE_LITERAL = 1,    // the escape character itself (so is every code not listed here)
  PPM_ESCAPE_END = 2,        // the end of the entry
  PPM_ESCAPE_FILTER = 3,     // a filter record
  PPM_ESCAPE_LONG_MATCH = 4, // three distance values and a length value
  PPM_ESCAPE_RUN = 5,        // a length value; the previous byte repeats
};
// Escape 4: Distance = V1 * 65536 + V2 * 256 + V3 + 2, Length = V4 + 32.
inline constexpr uint32_t PPM_LONG_MATCH_MIN_LENGTH = 32;
inline constexpr uint32_t PPM_LONG_MATCH_MAX_LENGTH = 32 + 255;
inline constexpr uint32_t PPM_LONG_MATCH_MIN_DISTANCE = 2;
// Escape 5: Length = V + 4 copies of the byte before.
inline constexpr uint32_t PPM_RUN_MIN_LENGTH = 4;
inline constexpr uint32_t PPM_RUN_MAX_LENGTH = 4 + 255;

// The maximum order an order field gives (1 means "free the model").
[[nodiscard]] constexpr int PpmOrderFromField(uint32_t Field) {
  const int Order = int(Field & PPM_HEADER_ORDER_MASK) + 1;
  return Order > 16 ? 16 + (Order - 16) * 3 : Order;
}
// The model memory size for a header's memory byte: 1 to 256 MB.
[[nodiscard]] constexpr uint32_t PpmModelMemorySize(uint8_t MemoryByte) {
  return (uint32_t(MemoryByte) + 1) * PPM_MEMORY_UNIT;
}

// For a decoder on a background thread: model memory is asked of the gate before it is
// reserved, and memory that is refused or cannot be had ends the entry, not the run.
class PpmMemoryGate {
public:
  // Whether a model of Size bytes may be reserved now.
  [[nodiscard]] virtual bool ClaimModelMemory(uint32_t Size) = 0;

protected:
  ~PpmMemoryGate() = default;
};

class PpmDecoder {
public:
  PpmDecoder() = default;
  PpmDecoder(const PpmDecoder&) = delete;
  PpmDecoder& operator=(const PpmDecoder&) = delete;

  // Reads a block header from Input, starting with the byte whose bit 7 marked the block as PPM,
  // and starts the range decoder on the bytes that follow. Sets EscapeChar when the header
  // carries one. Returns whether PPM decoding can proceed: false for a header without a new
  // model while no model memory exists (nothing more is read then), for order 1 (which frees the
  // model memory) and for a continued model that has no current context. A failed allocation of
  // the model memory ends the run (out of memory), or with a gate, the entry (returns false).
  [[nodiscard]] bool PpmStartBlock(PpmByteReader& Input, int32_t& EscapeChar);

  // The next byte value (0 to 255), or -1 when the data is damaged. Reads its bytes from the
  // Input of the last PpmStartBlock.
  [[nodiscard]] int DecodePpmSymbol();

  [[nodiscard]] bool HasModelMemory() const { return Model.HasMemory(); }
  [[nodiscard]] uint32_t ModelMemorySize() const { return Model.MemorySize(); }
  [[nodiscard]] int MaxOrder() const { return Model.MaxOrderOf(); }
  void FreeModelMemory() { Model.ReleaseMemory(); }
  void SwapModel(PpmModel& Other) { Model.SwapWith(Other); }
  void SetMemoryGate(PpmMemoryGate* NewGate) { Gate = NewGate; }

private:
  PpmModel Model;
  RangeDecoder Coder;
  PpmMemoryGate* Gate = nullptr;
};
