/*
 * Picks a reversible transform for an entry's bytes from its file headers or a sample, and applies
 * it block by block so that the LZ stage packs them better. ChooseFilter gives a FilterChoice;
 * ForwardFilterStream cuts the covered range into blocks of at most FilterBlockLimit bytes, and
 * ForwardFilterBlock transforms each and checks that decoding restores it. A block that passes
 * gets a record from FilterRecordWriter, one that fails is stored plain. The record writer
 * remembers earlier filters, so records must keep the order they were made in. Finish must follow
 * the last Put, as bytes of an unfinished block wait in the stream.
 */
#include "pack/forward_filters.h"

#include "base/byte_order.h"
#include "pack/lz_encoder.h"
#include "pack/vm_programs.h"
#include "unpack/filter_set.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

bool HasBytes(const uint8_t* Data, size_t Size, size_t At, const char* Text, size_t Length) {
  return At + Length <= Size && std::memcmp(Data + At, Text, Length) == 0;
}

StandardFilter ExecutableFilter(const uint8_t* Data, size_t Size) {
  if (HasBytes(Data, Size, 0, "MZ", 2) && Size >= 0x40) {
    const size_t Pe = ReadLe32(Data + 0x3C);
    // Six bytes are the four of the signature and the two of the machine field behind it; the size
    // test above keeps Size - 6 from wrapping.
    if (Pe <= Size - 6 && HasBytes(Data, Size, Pe, "PE\0\0", 4)) {
      const uint16_t Machine = ReadLe16(Data + Pe + 4);
      if (Machine == 0x14C || Machine == 0x8664) return FILTER_X86_CALL;
      if (Machine == 0x200) return FILTER_IA64;
    }
  }
  if (HasBytes(Data, Size, 0,
               "\x7F"
               "ELF",
               4) &&
      Size >= 20 && Data[5] == 1) {
    const uint16_t Machine = ReadLe16(Data + 18);
    if (Machine == 3 || Machine == 62) return FILTER_X86_CALL;
    if (Machine == 50) return FILTER_IA64;
  }
  return FILTER_NONE;
}

// An uncompressed bottom-up or top-down 24-bit bitmap whose rows are whole pixels.
FilterChoice BitmapFilter(const uint8_t* Data, size_t Size) {
  FilterChoice Choice;
  if (!HasBytes(Data, Size, 0, "BM", 2) || Size < 54) return Choice;
  const uint32_t PixelsAt = ReadLe32(Data + 10);
  const int32_t Width = int32_t(ReadLe32(Data + 18));
  const int32_t Height = int32_t(ReadLe32(Data + 22));
  if (ReadLe32(Data + 14) < 40 || ReadLe16(Data + 28) != 24 || ReadLe32(Data + 30) != 0 ||
      Width <= 0 || Width > 0x8000 || Height == 0 || PixelsAt >= Size)
    return Choice;
  // Rows are padded to four bytes, and the next test needs the result to divide by three. A width
  // of 4 gives 12 and passes, 3 gives 9 padded to 12 and passes too, 5 gives 15 padded to 16 and
  // is turned down.
  const uint32_t Stride = (uint32_t(Width) * 3 + 3) & ~3u;
  if (Stride % 3 != 0) return Choice;
  Choice.Filter = FILTER_RGB;
  Choice.Stride = Stride;
  Choice.DataStart = PixelsAt;
  const uint64_t Rows = uint64_t(Height < 0 ? -int64_t(Height) : Height);
  Choice.DataEnd = size_t(PixelsAt + Rows * Stride);
  return Choice;
}

// How well the fastest LZ level packs a sample of the covered part in its stored form.
size_t TrialSize(const uint8_t* Data, size_t Size, const FilterChoice& Choice) {
  constexpr size_t SAMPLE = 256u << 10;
  const size_t Start = std::min(Choice.DataStart, Size);
  const size_t Length = std::min({SAMPLE, Size - Start, Choice.DataEnd - Start});
  FilterChoice Part = Choice;
  Part.DataStart = 0;
  Part.DataEnd = Length;
  // A writer of its own keeps the trial from defining filters in the real record stream; the
  // records' bytes are not counted in the result.
  FilterRecordWriter Records;
  const FilteredEntry Stored = ApplyForwardFilters(Data + Start, Length, Part, Records);
  LzEncoder Trial(LZ_MIN_LEVEL);
  return Trial.EncodeBytes(Stored.Data.data(), Stored.Data.size(), false).size();
}

FilterChoice WaveFilter(const uint8_t* Data, size_t Size) {
  FilterChoice Choice;
  if (!HasBytes(Data, Size, 0, "RIFF", 4) || !HasBytes(Data, Size, 8, "WAVE", 4)) return Choice;
  uint32_t FrameBytes = 0;
  // Walks the chunks behind the 12-byte RIFF header. The format chunk must come before the data
  // chunk, which needs FrameBytes and ends the search.
  for (size_t At = 12; At + 8 <= Size;) {
    const uint32_t ChunkSize = ReadLe32(Data + At + 4);
    if (HasBytes(Data, Size, At, "fmt ", 4) && ChunkSize >= 16 && At + 24 <= Size) {
      const uint16_t Format = ReadLe16(Data + At + 8);
      const uint16_t Channels = ReadLe16(Data + At + 10);
      const uint16_t Bits = ReadLe16(Data + At + 22);
      // Each byte of a frame becomes a channel of its own: 16-bit stereo gives 2 * 2 = 4.
      if ((Format == 1 || Format == 0xFFFE) && Bits % 8 == 0 && Bits >= 8 && Bits <= 32)
        FrameBytes = uint32_t(Channels) * (Bits / 8);
    } else if (HasBytes(Data, Size, At, "data", 4)) {
      if (FrameBytes == 0 || FrameBytes > 64) return Choice;
      Choice.Filter = FILTER_AUDIO;
      Choice.Channels = FrameBytes;
      Choice.DataStart = At + 8;
      Choice.DataEnd = size_t(uint64_t(At) + 8 + ChunkSize);
      // The adaptive predictor suits noisy sound; smooth sound with quiet parts (speech, for
      // one) often packs far better as a plain delta (a fifth smaller on the bench's WAV).
      // The compressor decides on a sample.
      FilterChoice Delta = Choice;
      Delta.Filter = FILTER_DELTA;
      if (TrialSize(Data, Size, Delta) < TrialSize(Data, Size, Choice)) return Delta;
      return Choice;
    }
    // An odd chunk is followed by a pad byte: a size of 5 moves on by 8 + 5 + 1 = 14. The step is
    // at least 8, so the walk ends even over empty chunks.
    At += 8 + uint64_t(ChunkSize) + (ChunkSize & 1);
  }
  return Choice;
}

// Gives the total bits for the whole block, not bits per byte: four bytes holding two values twice
// each give 4. Zero counts are left out because their logarithm is not finite, and an empty block
// gives 0.
double ByteEntropy(const uint8_t* Data, size_t Size) {
  uint32_t Counts[256] = {};
  for (size_t I = 0; I < Size; I++)
    Counts[Data[I]]++;
  double Bits = 0;
  for (const uint32_t Count : Counts)
    if (Count != 0) Bits -= Count * std::log2(double(Count) / double(Size));
  return Bits;
}

// Fixed-size records and interleaved channels: a byte delta over the right channel count
// makes the bytes far more predictable. Judged on a sample by order-0 entropy.
FilterChoice DeltaFilter(const uint8_t* Data, size_t Size) {
  FilterChoice Choice;
  constexpr size_t MIN_SIZE = 4096, SAMPLE = 0x10000;
  if (Size < MIN_SIZE) return Choice;
  const size_t Sample = std::min(Size, SAMPLE);
  const double Plain = ByteEntropy(Data, Sample);
  // A filter must save more than a quarter to be chosen. Constant data has entropy 0, which no
  // channel count can beat, so it stays unfiltered.
  double Best = Plain * 0.75;
  std::vector<uint8_t> Planes(Sample), Copy(Data, Data + Sample);
  for (const uint32_t Channels : {1u, 2u, 3u, 4u, 6u, 8u, 12u, 16u, 24u, 32u}) {
    TransformDelta(Planes.data(), Copy.data(), uint32_t(Sample), Channels, FilterDirection::ENCODE);
    const double Bits = ByteEntropy(Planes.data(), Sample);
    if (Bits < Best) {
      Best = Bits;
      Choice.Filter = FILTER_DELTA;
      Choice.Channels = Channels;
    }
  }
  if (Choice.Filter != FILTER_NONE) {
    Choice.DataStart = 0;
    Choice.DataEnd = SIZE_MAX;
  }
  return Choice;
}

} // namespace

// Tests run from recognised headers to the statistical guess, and the first hit wins; a bitmap or
// sound file that its own test turns down can still get a delta filter.
FilterChoice ChooseFilter(const uint8_t* Data, size_t Size) {
  FilterChoice Choice;
  Choice.Filter = ExecutableFilter(Data, Size);
  if (Choice.Filter != FILTER_NONE) {
    Choice.DataEnd = SIZE_MAX;
    return Choice;
  }
  Choice = BitmapFilter(Data, Size);
  if (Choice.Filter != FILTER_NONE) return Choice;
  Choice = WaveFilter(Data, Size);
  if (Choice.Filter != FILTER_NONE) return Choice;
  return DeltaFilter(Data, Size);
}

FilterRegisters RegistersFor(const FilterChoice& Choice, size_t BlockOffset) {
  FilterRegisters Regs;
  const auto Set = [&Regs](uint32_t I, uint32_t Value) {
    Regs.Values[I] = Value;
    // A zero register gets no mask bit, so WriteRecord leaves it out.
    if (Value != 0) Regs.Mask |= 1u << I;
  };
  switch (Choice.Filter) {
  case FILTER_DELTA:
  case FILTER_AUDIO:
    Set(0, Choice.Channels);
    break;
  case FILTER_RGB:
    Set(0, Choice.Stride + 3);
    // Offset in the block of the first byte that starts a pixel: a block 4 bytes past DataStart is
    // one byte into a pixel, so the next begins at (3 - 1) % 3 = 2. Blocks of whole rows give 0.
    Set(1, uint32_t((3 - (BlockOffset - Choice.DataStart) % 3) % 3));
    break;
  default:
    break;
  }
  return Regs;
}

// The largest block the stream may cut, 0 meaning no filtering. Planar sizes are rounded down to
// whole rows or frames so that each block starts on one: if the maximum were 100, a stride of 24
// would give 96.
uint32_t FilterBlockLimit(const FilterChoice& Choice) {
  constexpr uint32_t PLANAR_MAX = uint32_t(PLANAR_FILTER_BLOCK_LIMIT) - 1;
  switch (Choice.Filter) {
  case FILTER_X86_CALL:
  case FILTER_X86_CALL_JUMP:
  case FILTER_IA64:
    // Whole 16-byte bundles, so that every block starts on one.
    return (uint32_t(X86_FILTER_BLOCK_LIMIT) - 1) & ~15u;
  case FILTER_RGB:
    // Rows above are only seen inside a block: at least a few rows per block.
    return Choice.Stride == 0 || Choice.Stride * 4 > PLANAR_MAX
               ? 0
               : PLANAR_MAX / Choice.Stride * Choice.Stride;
  case FILTER_DELTA:
  case FILTER_AUDIO:
    return Choice.Channels == 0 || Choice.Channels > PLANAR_MAX
               ? 0
               : PLANAR_MAX / Choice.Channels * Choice.Channels;
  case FILTER_UPCASE:
    // The stored form may be twice as long and must stay below the limit.
    return PLANAR_MAX / 2;
  case FILTER_NONE:
    break;
  }
  return 0;
}

// The byte 2 is the escape, so a literal 2 must be doubled: "Ab" becomes 02 61 62, and a 2 becomes
// 02 02.
void EncodeUpcase(const uint8_t* Data, size_t Size, std::vector<uint8_t>& Out) {
  Out.clear();
  for (size_t I = 0; I < Size; I++) {
    const uint8_t Byte = Data[I];
    if (Byte >= 'A' && Byte <= 'Z') {
      Out.push_back(2);
      Out.push_back(uint8_t(Byte + 32));
    } else if (Byte == 2) {
      Out.push_back(2);
      Out.push_back(2);
    } else {
      Out.push_back(Byte);
    }
  }
}

// Transforms a copy, decodes the result and compares it with Block. Out changes only on success,
// so the caller can fall back to the plain bytes.
bool ForwardFilterBlock(const FilterChoice& Choice, const uint8_t* Block, uint32_t Size,
                        uint64_t EntryOffset, std::vector<uint8_t>& Out) {
  std::vector<uint8_t> Stored, Check;
  const uint32_t Offset = uint32_t(EntryOffset);
  switch (Choice.Filter) {
  case FILTER_X86_CALL:
  case FILTER_X86_CALL_JUMP:
  case FILTER_IA64: {
    if (Size >= uint32_t(X86_FILTER_BLOCK_LIMIT)) return false;
    Stored.assign(Block, Block + Size);
    const bool WithJump = Choice.Filter == FILTER_X86_CALL_JUMP;
    if (Choice.Filter == FILTER_IA64)
      TransformIa64(Stored.data(), Size, Offset, FilterDirection::ENCODE);
    else
      TransformX86(Stored.data(), Size, Offset, WithJump, FilterDirection::ENCODE);
    Check = Stored;
    if (Choice.Filter == FILTER_IA64)
      TransformIa64(Check.data(), Size, Offset, FilterDirection::DECODE);
    else
      TransformX86(Check.data(), Size, Offset, WithJump, FilterDirection::DECODE);
    break;
  }
  case FILTER_DELTA:
  case FILTER_AUDIO:
  case FILTER_RGB: {
    if (Size >= uint32_t(PLANAR_FILTER_BLOCK_LIMIT)) return false;
    std::vector<uint8_t> Interleaved(Block, Block + Size);
    Stored.resize(Size);
    Check.assign(Size, 0);
    if (Choice.Filter == FILTER_DELTA) {
      TransformDelta(Stored.data(), Interleaved.data(), Size, Choice.Channels,
                     FilterDirection::ENCODE);
      TransformDelta(Stored.data(), Check.data(), Size, Choice.Channels, FilterDirection::DECODE);
    } else if (Choice.Filter == FILTER_AUDIO) {
      TransformAudio(Stored.data(), Interleaved.data(), Size, Choice.Channels,
                     FilterDirection::ENCODE);
      TransformAudio(Stored.data(), Check.data(), Size, Choice.Channels, FilterDirection::DECODE);
    } else {
      const FilterRegisters Regs = RegistersFor(Choice, size_t(EntryOffset));
      const int32_t Stride = int32_t(Regs.Values[0] - 3);
      TransformRgb(Stored.data(), Interleaved.data(), Size, Stride, Regs.Values[1],
                   FilterDirection::ENCODE);
      TransformRgb(Stored.data(), Check.data(), Size, Stride, Regs.Values[1],
                   FilterDirection::DECODE);
    }
    break;
  }
  case FILTER_UPCASE: {
    EncodeUpcase(Block, Size, Stored);
    if (Stored.size() >= size_t(PLANAR_FILTER_BLOCK_LIMIT)) return false;
    // Decoding never lengthens the data, so the stored size is enough room; the second resize cuts
    // Check to the decoded length.
    Check.resize(Stored.size());
    Check.resize(DecodeUpcase(Stored.data(), uint32_t(Stored.size()), Check.data()));
    break;
  }
  case FILTER_NONE:
    return false;
  }
  // Sizes are compared first so that Block is not read past its end.
  if (Check.size() != Size || !std::equal(Check.begin(), Check.end(), Block)) return false;
  Out = std::move(Stored);
  return true;
}

// Forgets the definitions, so the next record for a filter carries its bytecode again.
void FilterRecordWriter::Reset() {
  Defined.clear();
  BlockLengths.clear();
  LastNumber = 0;
}

// Builds one record: a byte of flags and length code, then the body. Fields that follow from
// earlier records are left out, so the remembered numbers and lengths must be updated with every
// record.
std::vector<uint8_t> FilterRecordWriter::WriteRecord(StandardFilter Filter,
                                                     const FilterRegisters& Regs,
                                                     uint32_t BlockLength, uint32_t StartDistance) {
  const auto Found = std::find(Defined.begin(), Defined.end(), Filter);
  const bool IsNew = Found == Defined.end();
  const uint32_t Number = uint32_t(Found - Defined.begin());

  VmBitWriter Body;
  uint8_t First = 0;
  if (IsNew || Number != LastNumber) {
    First |= FILTER_RECORD_NUMBER;
    Body.WriteVarNumber(Number + 1); // 0 would clear every definition
  }
  Body.WriteVarNumber(StartDistance);
  // A new filter starts from length 0; a known one keeps its last length, so a run of equal blocks
  // writes it once.
  if (IsNew ? BlockLength != 0 : BlockLengths[Number] != BlockLength) {
    First |= FILTER_RECORD_LENGTH;
    Body.WriteVarNumber(BlockLength);
  }
  if (Regs.Mask != 0) {
    First |= FILTER_RECORD_REGISTERS;
    Body.WriteBits(Regs.Mask & 0x7F, 7);
    for (uint32_t I = 0; I < 7; I++)
      if ((Regs.Mask & (1u << I)) != 0) Body.WriteVarNumber(Regs.Values[I]);
  }
  if (IsNew) {
    const std::vector<uint8_t> Code = StandardFilterBytecode(Filter);
    Body.WriteVarNumber(uint32_t(Code.size()));
    for (const uint8_t Byte : Code)
      Body.WriteByte(Byte);
    Defined.push_back(Filter);
    BlockLengths.push_back(BlockLength);
  } else {
    BlockLengths[Number] = BlockLength;
  }
  LastNumber = Number;

  const size_t Length = Body.Bytes.size();
  std::vector<uint8_t> Record;
  // The low three bits give the body length: 0 to 5 for 1 to 6 bytes, 6 with one extra byte for 7
  // to 262, and 7 with two extra bytes, high first, beyond that. A body of 300 bytes is announced
  // by 7, 01, 2C.
  if (Length <= 6) {
    Record.push_back(uint8_t(First | (Length - 1)));
  } else if (Length <= 255 + 7) {
    Record.push_back(uint8_t(First | 6));
    Record.push_back(uint8_t(Length - 7));
  } else {
    Record.push_back(uint8_t(First | 7));
    Record.push_back(uint8_t(Length >> 8));
    Record.push_back(uint8_t(Length));
  }
  Record.insert(Record.end(), Body.Bytes.begin(), Body.Bytes.end());
  return Record;
}

FilteredEntry ApplyForwardFilters(const uint8_t* Data, size_t Size, const FilterChoice& Choice,
                                  FilterRecordWriter& Writer) {
  FilteredEntry Result;
  Result.Data.reserve(Size);
  ForwardFilterStream Stream(Choice, Writer);
  Stream.Put(Data, Size, Result);
  Stream.Finish(Result);
  return Result;
}

ForwardFilterStream::ForwardFilterStream(const FilterChoice& Filter, FilterRecordWriter& Records)
    : Choice(Filter), Writer(Records), Limit(FilterBlockLimit(Filter)) {}

void ForwardFilterStream::FilterBlock(const uint8_t* Block, uint32_t Length, uint64_t EntryOffset,
                                      FilteredEntry& Out) {
  if (ForwardFilterBlock(Choice, Block, Length, EntryOffset, Transformed)) {
    // Stored is still the block's start in the filtered data, so the record must be made before it
    // grows. The length recorded is the transformed one, which upcase can make longer than Length.
    Out.Records.push_back(
        {size_t(Stored), Writer.WriteRecord(Choice.Filter, RegistersFor(Choice, EntryOffset),
                                            uint32_t(Transformed.size()))});
    Out.Data.insert(Out.Data.end(), Transformed.begin(), Transformed.end());
    Stored += Transformed.size();
  } else {
    Out.Data.insert(Out.Data.end(), Block, Block + Length);
    Stored += Length;
  }
}

// Block borders depend on the position in the entry, not on how the caller splits its data. With
// DataStart 44, DataEnd 244 and a limit of 100, 300 bytes become 44 plain, two blocks of 100 and
// 56 plain.
void ForwardFilterStream::Put(const uint8_t* Data, size_t Size, FilteredEntry& Out) {
  while (Size > 0) {
    size_t Count;
    if (Limit == 0 || Taken < Choice.DataStart || Taken >= Choice.DataEnd) {
      // Plain bytes, up to where the covered part starts.
      const uint64_t Stop = Limit != 0 && Taken < Choice.DataStart ? Choice.DataStart : UINT64_MAX;
      Count = size_t(std::min<uint64_t>(Size, Stop - Taken));
      Out.Data.insert(Out.Data.end(), Data, Data + Count);
      Stored += Count;
    } else {
      const uint64_t BlockStart = Taken - Held.size();
      const uint64_t BlockEnd = std::min<uint64_t>(BlockStart + Limit, Choice.DataEnd);
      Count = size_t(std::min<uint64_t>(Size, BlockEnd - Taken));
      // A block that lies whole in the caller's buffer is filtered from there without a copy; Held
      // serves blocks that span calls.
      if (Held.empty() && Taken + Count == BlockEnd) {
        FilterBlock(Data, uint32_t(Count), BlockStart, Out);
      } else {
        Held.insert(Held.end(), Data, Data + Count);
        if (Taken + Count == BlockEnd) {
          FilterBlock(Held.data(), uint32_t(Held.size()), BlockStart, Out);
          Held.clear();
        }
      }
    }
    Taken += Count;
    Data += Count;
    Size -= Count;
  }
}

// Filters the held rest as a shorter last block; a second call finds Held empty and does nothing.
void ForwardFilterStream::Finish(FilteredEntry& Out) {
  if (Held.empty()) return;
  FilterBlock(Held.data(), uint32_t(Held.size()), Taken - Held.size(), Out);
  Held.clear();
}
