#pragma once
// The seven standard filters: programs the compressor uses so often that the decoder knows them
// by the length and CRC-32 of their bytecode and runs them natively instead of interpreting
// them. The transforms that the archiver applies before compression are the same functions run
// in the other direction, so the two sides cannot disagree.

#include <array>
#include <cstddef>
#include <cstdint>

enum StandardFilter : uint32_t {
  FILTER_NONE = 0,
  FILTER_X86_CALL = 1,
  FILTER_X86_CALL_JUMP = 2,
  FILTER_IA64 = 3,
  FILTER_RGB = 4,
  FILTER_AUDIO = 5,
  FILTER_DELTA = 6,
  FILTER_UPCASE = 7,
};

struct StandardFilterIdentity {
  uint32_t Length; // of the bytecode, checksum byte included
  uint32_t Crc;    // complemented CRC-32 over all bytecode bytes
  StandardFilter Filter;
};

// In the order they are tried.
inline constexpr std::array<StandardFilterIdentity, 7> STANDARD_FILTER_IDENTITIES = {{
    {53, 0xAD576887, FILTER_X86_CALL},
    {57, 0x3CD7E57E, FILTER_X86_CALL_JUMP},
    {120, 0x3769893F, FILTER_IA64},
    {29, 0x0E06077D, FILTER_DELTA},
    {149, 0x1C2C5DC8, FILTER_RGB},
    {216, 0xBC85E701, FILTER_AUDIO},
    {40, 0x46B9C560, FILTER_UPCASE},
}};

// The filter whose identity the bytecode has, or FILTER_NONE. The checksum byte is not
// looked at here.
[[nodiscard]] StandardFilter RecognizeStandardFilter(const uint8_t* Code, size_t Length);

// The identity row of Filter (FILTER_X86_CALL .. FILTER_UPCASE).
[[nodiscard]] const StandardFilterIdentity& StandardFilterIdentityOf(StandardFilter Filter);

// Block limits: the x86 and IA-64 filters work in place and leave blocks of this size or more
// alone; the others write their output after the input and need twice the room.
inline constexpr int32_t X86_FILTER_BLOCK_LIMIT = 0x3C000;
inline constexpr int32_t PLANAR_FILTER_BLOCK_LIMIT = 0x1E000;

enum class FilterDirection { ENCODE, DECODE };

// x86 relative CALL (0xE8) and, with WithJump, JMP (0xE9) targets: DECODE turns the absolute
// targets the archiver stored back into relative ones. FileOffset is the position of Data[0]
// in the entry. Blocks of 4 bytes or fewer are left alone.
void TransformX86(uint8_t* Data, uint32_t Size, uint32_t FileOffset, bool WithJump,
                  FilterDirection Dir);

// IA-64 branch targets in the 16-byte bundles of Data; FileOffset as for TransformX86.
// Blocks of 21 bytes or fewer are left alone.
void TransformIa64(uint8_t* Data, uint32_t Size, uint32_t FileOffset, FilterDirection Dir);

// Byte delta over Channels interleaved channels. Planes holds the channels one after the
// other (the stored form); Interleaved the original bytes. DECODE reads Planes and writes
// Interleaved, ENCODE the reverse. The two buffers must not overlap.
void TransformDelta(uint8_t* Planes, uint8_t* Interleaved, uint32_t Size, uint32_t Channels,
                    FilterDirection Dir);

// The adaptive linear predictor of the audio filter over Channels interleaved channels;
// buffers as for TransformDelta.
void TransformAudio(uint8_t* Planes, uint8_t* Interleaved, uint32_t Size, uint32_t Channels,
                    FilterDirection Dir);

// The RGB predictor for 24-bit rows of Stride bytes (register 0 minus 3), with the green
// channel subtracted from the red and blue ones at RedPos, RedPos + 3, ... (register 1).
// Buffers as for TransformDelta; ENCODE also changes Interleaved (it subtracts green in place
// before predicting). A stride of 0 or less (as a signed number) predicts from the left only,
// so no read reaches past the bytes already produced.
void TransformRgb(uint8_t* Planes, uint8_t* Interleaved, uint32_t Size, int32_t Stride,
                  uint32_t RedPos, FilterDirection Dir);

// Upper-case restoration: Size input bytes at Data become the output at Out (the stored form
// marks a lower-case letter as 0x02 and its upper-case byte minus 32, and escapes 0x02 as
// 0x02 0x02). Reads one byte past the input after a trailing 0x02. Returns the output size.
[[nodiscard]] uint32_t DecodeUpcase(const uint8_t* Data, uint32_t Size, uint8_t* Out);

// Runs a standard filter on VM memory (0x40000 + 4 bytes) with the registers the frame set
// up; leaves its result in the fixed global fields. Every access stays inside that memory,
// whatever the registers hold.
void RunStandardFilter(StandardFilter Filter, uint8_t* Memory, const uint32_t* Registers);
