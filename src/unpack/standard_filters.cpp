#include "unpack/standard_filters.h"

#include "base/byte_order.h"
#include "base/crc32.h"
#include "unpack/filter_vm.h"

#include <cstring>

StandardFilter RecognizeStandardFilter(const uint8_t* Code, size_t Length) {
  uint32_t Crc = 0;
  bool CrcKnown = false;
  for (const StandardFilterIdentity& Row : STANDARD_FILTER_IDENTITIES) {
    if (Row.Length != Length) continue;
    if (!CrcKnown) {
      Crc = ~Crc32(0xFFFFFFFF, Code, Length);
      CrcKnown = true;
    }
    if (Row.Crc == Crc) return Row.Filter;
  }
  return FILTER_NONE;
}

const StandardFilterIdentity& StandardFilterIdentityOf(StandardFilter Filter) {
  for (const StandardFilterIdentity& Row : STANDARD_FILTER_IDENTITIES)
    if (Row.Filter == Filter) return Row;
  return STANDARD_FILTER_IDENTITIES[0];
}

namespace {

constexpr int32_t X86_ADDRESS_RANGE = 0x1000000;

// The stored form of a call target: absolute targets inside the 16 MB range the archiver
// assumes for a file come back as relative ones, negative ones reaching before the file
// start are moved above the range.
int32_t DecodeX86Address(int32_t Stored, uint32_t Offset) {
  if (Stored < 0) {
    if (int32_t(uint32_t(Stored) + Offset) >= 0)
      return int32_t(uint32_t(Stored) + X86_ADDRESS_RANGE);
  } else if (Stored < X86_ADDRESS_RANGE) {
    return int32_t(uint32_t(Stored) - Offset);
  }
  return Stored;
}

// The stored value that DecodeX86Address turns back into Relative. Decoding is one to one
// on the addresses a file of less than 2 GB produces; where no candidate fits, the value is
// kept and the archiver's check of the filtered block rejects the filter.
int32_t EncodeX86Address(int32_t Relative, uint32_t Offset) {
  const int32_t Candidates[] = {int32_t(uint32_t(Relative) + Offset),
                                int32_t(uint32_t(Relative) - uint32_t(X86_ADDRESS_RANGE)),
                                Relative};
  for (const int32_t Stored : Candidates)
    if (DecodeX86Address(Stored, Offset) == Relative) return Stored;
  return Relative;
}

uint32_t ReadBundleField(const uint8_t* Bundle, uint32_t BitPos, uint32_t Width) {
  return (ReadLe32(Bundle + BitPos / 8) >> (BitPos % 8)) & ((1u << Width) - 1);
}

void WriteBundleField(uint8_t* Bundle, uint32_t BitPos, uint32_t Width, uint32_t Value) {
  uint8_t* At = Bundle + BitPos / 8;
  const uint32_t Shift = BitPos % 8;
  const uint32_t Mask = ((1u << Width) - 1) << Shift;
  WriteLe32(At, (ReadLe32(At) & ~Mask) | ((Value << Shift) & Mask));
}

// For each bundle template (the low five bits of the first byte, minus 16), the slots that
// may hold a branch.
constexpr uint8_t IA64_BRANCH_SLOTS[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};

// The channel loop shared by the delta and audio filters: channels are bounded by the block,
// so a huge channel count costs nothing and every index stays below Size.
template <typename PerChannel>
void ForEachChannel(uint32_t Size, uint32_t Channels, PerChannel&& Body) {
  const uint32_t Count = Channels < Size ? Channels : Size;
  for (uint32_t Channel = 0; Channel < Count; Channel++)
    Body(Channel);
}

int32_t Absolute(int32_t V) {
  return V < 0 ? -V : V;
}

} // namespace

void TransformX86(uint8_t* Data, uint32_t Size, uint32_t FileOffset, bool WithJump,
                  FilterDirection Dir) {
  if (Size <= 4) return;
  const uint32_t End = Size - 4;
  for (uint32_t Pos = 0; Pos < End;) {
    // The next opcode by memchr, which scans many bytes a step; E9 is 0xE8 + 1.
    if (WithJump) {
      while (Pos < End && (Data[Pos] & 0xFE) != 0xE8)
        Pos++;
    } else {
      const void* Found = std::memchr(Data + Pos, 0xE8, End - Pos);
      Pos = Found != nullptr ? uint32_t(static_cast<const uint8_t*>(Found) - Data) : End;
    }
    if (Pos >= End) break;
    Pos++;
    const uint32_t Offset = Pos + FileOffset;
    const int32_t Value = int32_t(ReadLe32(Data + Pos));
    const int32_t NewValue = Dir == FilterDirection::DECODE ? DecodeX86Address(Value, Offset)
                                                            : EncodeX86Address(Value, Offset);
    if (NewValue != Value) WriteLe32(Data + Pos, uint32_t(NewValue));
    Pos += 4;
  }
}

void TransformIa64(uint8_t* Data, uint32_t Size, uint32_t FileOffset, FilterDirection Dir) {
  if (Size <= 21) return;
  uint32_t Bundle = FileOffset >> 4;
  for (uint32_t Pos = 0; Pos < Size - 21; Pos += 16, Bundle++) {
    uint8_t* At = Data + Pos;
    const int32_t Template = int32_t(At[0] & 0x1F) - 16;
    if (Template < 0) continue;
    const uint32_t Slots = IA64_BRANCH_SLOTS[Template];
    for (uint32_t Slot = 0; Slot < 3; Slot++) {
      if ((Slots & (1u << Slot)) == 0) continue;
      const uint32_t Bit = Slot * 41 + 5;
      if (ReadBundleField(At, Bit + 37, 4) != 5) continue;
      const uint32_t Target = ReadBundleField(At, Bit + 13, 20);
      const uint32_t NewTarget = Dir == FilterDirection::DECODE ? Target - Bundle : Target + Bundle;
      WriteBundleField(At, Bit + 13, 20, NewTarget & 0xFFFFF);
    }
  }
}

void TransformDelta(uint8_t* Planes, uint8_t* Interleaved, uint32_t Size, uint32_t Channels,
                    FilterDirection Dir) {
  uint32_t PlanePos = 0;
  ForEachChannel(Size, Channels, [&](uint32_t Channel) {
    uint8_t Prev = 0;
    for (uint64_t I = Channel; I < Size; I += Channels) {
      if (Dir == FilterDirection::DECODE) {
        Prev = uint8_t(Prev - Planes[PlanePos++]);
        Interleaved[I] = Prev;
      } else {
        Planes[PlanePos++] = uint8_t(Prev - Interleaved[I]);
        Prev = Interleaved[I];
      }
    }
  });
}

namespace {

// The state of one channel of the audio predictor.
struct AudioChannel {
  uint32_t Prev = 0;
  int32_t Delta = 0, D1 = 0, D2 = 0, D3 = 0, K1 = 0, K2 = 0, K3 = 0;
  uint32_t Errors[7] = {};
};

// The adaptation after every 32nd sample: the weight whose change would have given the
// smallest error sum moves by one, and the sums start again.
inline void AdaptAudioWeights(AudioChannel& C) {
  uint32_t Best = 0;
  for (uint32_t E = 1; E < 7; E++)
    if (C.Errors[E] < C.Errors[Best]) Best = E;
  for (uint32_t& E : C.Errors)
    E = 0;
  int32_t* const Weights[3] = {&C.K1, &C.K2, &C.K3};
  if (Best == 0) return;
  int32_t& K = *Weights[(Best - 1) / 2];
  if (Best % 2 == 1) {
    if (K >= -16) K--;
  } else if (K < 16) {
    K++;
  }
}

// One sample of a channel (Step counts its samples from 0): with DECODE Byte is the stored
// byte and the original comes back, with ENCODE the other way round.
template <FilterDirection Dir>
inline uint8_t AudioStep(AudioChannel& C, uint32_t Byte, uint32_t Step) {
  C.D3 = C.D2;
  C.D2 = C.Delta - C.D1;
  C.D1 = C.Delta;
  const uint32_t Predicted =
      ((8 * C.Prev + uint32_t(C.K1 * C.D1) + uint32_t(C.K2 * C.D2) + uint32_t(C.K3 * C.D3)) >> 3) &
      0xFF;
  const uint32_t Stored = Dir == FilterDirection::DECODE ? Byte : (Predicted - Byte) & 0xFF;
  const uint32_t Value = Dir == FilterDirection::DECODE ? (Predicted - Byte) & 0xFF : Byte;
  C.Delta = int8_t(uint8_t(Value - C.Prev));
  C.Prev = Value;

  const int32_t D = int8_t(uint8_t(Stored)) * 8;
  C.Errors[0] += uint32_t(Absolute(D));
  C.Errors[1] += uint32_t(Absolute(D - C.D1));
  C.Errors[2] += uint32_t(Absolute(D + C.D1));
  C.Errors[3] += uint32_t(Absolute(D - C.D2));
  C.Errors[4] += uint32_t(Absolute(D + C.D2));
  C.Errors[5] += uint32_t(Absolute(D - C.D3));
  C.Errors[6] += uint32_t(Absolute(D + C.D3));
  if ((Step & 0x1F) == 0) AdaptAudioWeights(C);
  return uint8_t(Dir == FilterDirection::DECODE ? Value : Stored);
}

// Decodes Steps samples of Lanes channels side by side (lane K reads In[K] and writes every
// Stride-th byte from Out + K), as AudioStep would one after the other. The weights change only
// every 32 samples, so each run of 32 is first predicted (a chain of dependent steps, one per
// lane, side by side), and then its error sums are added up in loops the compiler vectorises
// (the bench corpus's 16-bit WAV then decodes 1.4x faster as a whole, filter included).
template <int Lanes>
void DecodeAudioLanes(const uint8_t* const* In, uint8_t* Out, uint32_t Stride, uint32_t Steps,
                      AudioChannel* C) {
  if (Steps == 0) return;
  for (int K = 0; K < Lanes; K++)
    Out[K] = AudioStep<FilterDirection::DECODE>(C[K], In[K][0], 0);
  constexpr uint32_t RUN = 32;
  int32_t Stored[Lanes][RUN], P1[Lanes][RUN], P2[Lanes][RUN], P3[Lanes][RUN];
  for (uint32_t Step = 1; Step < Steps;) {
    const uint32_t N = Steps - Step < RUN ? Steps - Step : RUN;
    uint8_t* At = Out + uint64_t(Step) * Stride;
    for (uint32_t J = 0; J < N; J++, At += Stride) {
      for (int K = 0; K < Lanes; K++) {
        AudioChannel& S = C[K];
        S.D3 = S.D2;
        S.D2 = S.Delta - S.D1;
        S.D1 = S.Delta;
        const uint32_t Predicted =
            ((8 * S.Prev + uint32_t(S.K1 * S.D1) + uint32_t(S.K2 * S.D2) + uint32_t(S.K3 * S.D3)) >>
             3) &
            0xFF;
        const uint32_t Byte = In[K][Step + J];
        const uint32_t Value = (Predicted - Byte) & 0xFF;
        At[K] = uint8_t(Value);
        S.Delta = int8_t(uint8_t(Value - S.Prev));
        S.Prev = Value;
        Stored[K][J] = int8_t(uint8_t(Byte)) * 8;
        P1[K][J] = S.D1;
        P2[K][J] = S.D2;
        P3[K][J] = S.D3;
      }
    }
    for (int K = 0; K < Lanes; K++) {
      uint32_t Sums[7] = {};
      for (uint32_t J = 0; J < N; J++) {
        const int32_t D = Stored[K][J];
        Sums[0] += uint32_t(Absolute(D));
        Sums[1] += uint32_t(Absolute(D - P1[K][J]));
        Sums[2] += uint32_t(Absolute(D + P1[K][J]));
        Sums[3] += uint32_t(Absolute(D - P2[K][J]));
        Sums[4] += uint32_t(Absolute(D + P2[K][J]));
        Sums[5] += uint32_t(Absolute(D - P3[K][J]));
        Sums[6] += uint32_t(Absolute(D + P3[K][J]));
      }
      for (uint32_t E = 0; E < 7; E++)
        C[K].Errors[E] += Sums[E];
      // Runs start one after a multiple of 32, so a whole run ends on one.
      if (N == RUN) AdaptAudioWeights(C[K]);
    }
    Step += N;
  }
}

} // namespace

void TransformAudio(uint8_t* Planes, uint8_t* Interleaved, uint32_t Size, uint32_t Channels,
                    FilterDirection Dir) {
  const uint32_t Count = Channels < Size ? Channels : Size;
  uint32_t PlanePos = 0;
  uint32_t Channel = 0;
  if (Dir == FilterDirection::DECODE) {
    // Two channels at a time where there are two: their chains overlap.
    for (; Channel < Count; Channel += 2) {
      const uint32_t First = uint32_t((uint64_t(Size) - Channel + Channels - 1) / Channels);
      AudioChannel C[2];
      const uint8_t* In[2] = {Planes + PlanePos, Planes + PlanePos + First};
      uint32_t Done = 0;
      if (Channel + 1 < Count) {
        const uint32_t Second = uint32_t((uint64_t(Size) - Channel - 1 + Channels - 1) / Channels);
        DecodeAudioLanes<2>(In, Interleaved + Channel, Channels, Second, C);
        Done = Second;
        PlanePos += Second;
      }
      if (Done == 0) {
        DecodeAudioLanes<1>(In, Interleaved + Channel, Channels, First, C);
      } else {
        // The first of the two may have one sample more.
        for (uint32_t Step = Done; Step < First; Step++)
          Interleaved[Channel + uint64_t(Step) * Channels] =
              AudioStep<FilterDirection::DECODE>(C[0], In[0][Step], Step);
      }
      PlanePos += First;
    }
    return;
  }
  for (; Channel < Count; Channel++) {
    AudioChannel C;
    uint32_t Step = 0;
    for (uint64_t I = Channel; I < Size; I += Channels, Step++)
      Planes[PlanePos++] = AudioStep<FilterDirection::ENCODE>(C, Interleaved[I], Step);
  }
}

namespace {

// The prediction of one byte of a plane of the RGB filter from the pixel to the left and the
// ones above and above-left: whichever is nearest to left + above - above-left. Selects, not
// branches: the choice changes from byte to byte.
__attribute__((always_inline)) inline int32_t PredictRgb(int32_t Left, const uint8_t* Up) {
  const int32_t Above = Up[0];
  const int32_t AboveLeft = Up[-3];
  // The distances of the guess Left + Above - AboveLeft to each of the three.
  const int32_t DistLeft = Absolute(Above - AboveLeft);
  const int32_t DistAbove = Absolute(Left - AboveLeft);
  const int32_t DistAboveLeft = Absolute(Left + Above - 2 * AboveLeft);
  const int32_t Other = DistAbove <= DistAboveLeft ? Above : AboveLeft;
  return DistLeft <= DistAbove && DistLeft <= DistAboveLeft ? Left : Other;
}

// The three planes of the RGB filter, one after the other in Planes. Bytes before the first
// full row plus one pixel have only the byte to the left to go by.
template <bool Decode>
void PredictRgbPlanes(uint8_t* Planes, uint8_t* Interleaved, uint32_t Size, int32_t Stride) {
  const uint64_t AboveFrom = Stride > 0 ? uint64_t(Stride) + 3 : uint64_t(Size);
  const uint32_t LeftOnlyEnd = uint32_t(AboveFrom < Size ? AboveFrom : Size);
  // Channel C has the bytes C, C + 3, ... below Size.
  const auto PlaneSize = [Size](uint32_t Channel) {
    return Size > Channel ? (Size - Channel + 2) / 3 : 0;
  };
  uint8_t* P0 = Planes;
  uint8_t* P1 = P0 + PlaneSize(0);
  uint8_t* P2 = P1 + PlaneSize(1);
  int32_t L0 = 0, L1 = 0, L2 = 0;
  const auto Step = [&](uint8_t * &P, int32_t & Left, uint32_t I) __attribute__((always_inline)) {
    const int32_t Predicted = I >= LeftOnlyEnd ? PredictRgb(Left, Interleaved + I - Stride) : Left;
    if (Decode) {
      Left = (Predicted - *P++) & 0xFF;
      Interleaved[I] = uint8_t(Left);
    } else {
      Left = Interleaved[I];
      *P++ = uint8_t(Predicted - Left);
    }
  };
  // Decoding reads the bytes above as already decoded. A channel is decoded after the one
  // before it, so with a row length that is no multiple of 3 the byte above may belong to a
  // later channel, still undecoded. With a multiple of 3 every byte above belongs to the same
  // channel, and the three channels are decoded side by side, their chains of work overlapping.
  if (Decode && Stride % 3 != 0) {
    for (uint32_t I = 0; I < Size; I += 3)
      Step(P0, L0, I);
    for (uint32_t I = 1; I < Size; I += 3)
      Step(P1, L1, I);
    for (uint32_t I = 2; I < Size; I += 3)
      Step(P2, L2, I);
    return;
  }
  uint32_t I = 0;
  for (; Size - I >= 3; I += 3) {
    Step(P0, L0, I);
    Step(P1, L1, I + 1);
    Step(P2, L2, I + 2);
  }
  if (I < Size) Step(P0, L0, I);
  if (I + 1 < Size) Step(P1, L1, I + 1);
}

} // namespace

void TransformRgb(uint8_t* Planes, uint8_t* Interleaved, uint32_t Size, int32_t Stride,
                  uint32_t RedPos, FilterDirection Dir) {
  const auto ForEachRed = [&](auto&& Body) {
    for (uint64_t I = RedPos; I + 2 < Size; I += 3)
      Body(Interleaved + I);
  };
  if (Dir == FilterDirection::ENCODE)
    ForEachRed([](uint8_t* Pixel) {
      Pixel[0] = uint8_t(Pixel[0] - Pixel[1]);
      Pixel[2] = uint8_t(Pixel[2] - Pixel[1]);
    });

  if (Dir == FilterDirection::DECODE)
    PredictRgbPlanes<true>(Planes, Interleaved, Size, Stride);
  else
    PredictRgbPlanes<false>(Planes, Interleaved, Size, Stride);

  if (Dir == FilterDirection::DECODE)
    ForEachRed([](uint8_t* Pixel) {
      Pixel[0] = uint8_t(Pixel[0] + Pixel[1]);
      Pixel[2] = uint8_t(Pixel[2] + Pixel[1]);
    });
}

uint32_t DecodeUpcase(const uint8_t* Data, uint32_t Size, uint8_t* Out) {
  uint32_t OutSize = 0;
  for (uint32_t Pos = 0; Pos < Size;) {
    uint8_t Byte = Data[Pos++];
    if (Byte == 2) {
      Byte = Data[Pos++];
      if (Byte != 2) Byte = uint8_t(Byte - 32);
    }
    Out[OutSize++] = Byte;
  }
  return OutSize;
}

void RunStandardFilter(StandardFilter Filter, uint8_t* Memory, const uint32_t* Registers) {
  const int32_t Size = int32_t(Registers[4]);
  uint8_t* const PosField = Memory + VM_GLOBAL_ADDR + VM_FIELD_FILTERED_POS;
  uint8_t* const SizeField = Memory + VM_GLOBAL_ADDR + VM_FIELD_FILTERED_SIZE;
  switch (Filter) {
  case FILTER_X86_CALL:
  case FILTER_X86_CALL_JUMP:
    if (Size >= 0 && Size < X86_FILTER_BLOCK_LIMIT)
      TransformX86(Memory, uint32_t(Size), Registers[6], Filter == FILTER_X86_CALL_JUMP,
                   FilterDirection::DECODE);
    return;
  case FILTER_IA64:
    if (Size >= 0 && Size < X86_FILTER_BLOCK_LIMIT)
      TransformIa64(Memory, uint32_t(Size), Registers[6], FilterDirection::DECODE);
    return;
  case FILTER_RGB:
  case FILTER_AUDIO:
  case FILTER_DELTA:
  case FILTER_UPCASE:
    break;
  case FILTER_NONE:
    return;
  }
  // These filters write their output after the input, so a block below the limit has room
  // for both. A negative size reads no input.
  if (Size >= PLANAR_FILTER_BLOCK_LIMIT) {
    if (Filter != FILTER_UPCASE) WriteLe32(PosField, uint32_t(Size));
    return;
  }
  WriteLe32(PosField, uint32_t(Size));
  if (Size < 0) {
    if (Filter == FILTER_UPCASE) WriteLe32(SizeField, 0);
    return;
  }
  uint8_t* const Out = Memory + Size;
  switch (Filter) {
  case FILTER_RGB:
    TransformRgb(Memory, Out, uint32_t(Size), int32_t(Registers[0] - 3), Registers[1],
                 FilterDirection::DECODE);
    break;
  case FILTER_AUDIO:
    TransformAudio(Memory, Out, uint32_t(Size), Registers[0], FilterDirection::DECODE);
    break;
  case FILTER_DELTA:
    TransformDelta(Memory, Out, uint32_t(Size), Registers[0], FilterDirection::DECODE);
    break;
  default:
    WriteLe32(SizeField, DecodeUpcase(Memory, uint32_t(Size), Out));
    WriteLe32(PosField, uint32_t(Size));
    break;
  }
}
