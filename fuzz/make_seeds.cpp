// Writes the seed corpora of the fuzz targets with the archiver's own code, so that every
// stream feature the encoders can write starts out covered: fuzz_make_seeds OUT writes
// OUT/<target>/<feature>. The output is deterministic (fixed salts and generated data), so a
// rerun over fuzz/corpus changes nothing unless an encoder changed.
//
// The knob bytes at the end of each seed follow the layout its target's comment gives.
#include "archive/block_format.h"
#include "base/byte_order.h"
#include "extract/stream_name.h"
#include "fs/charset.h"
#include "pack/archive_writer.h"
#include "pack/encryptor.h"
#include "pack/file_metadata.h"
#include "pack/forward_filters.h"
#include "pack/lz_encoder.h"
#include "pack/message_block.h"
#include "pack/ppm_encoder.h"
#include "pack/vm_programs.h"
#include "unpack/filter_set.h"
#include "unpack/filter_vm.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// main sets this before it calls the seed functions, and Seed reads it on each call. With it still
// empty, the target folders would be created under the current folder.
fs::path OutDir;
// Goes up by one per Seed call, and main prints it at the end. It counts calls, so a name used
// twice for one target would count twice and leave one file.
int Written = 0;

// Opening the stream truncates a file of the same name, so a rerun replaces its seeds, while files
// no longer generated stay behind. Binary mode matters on Windows, where text mode would write
// every 0x0A byte as two bytes. Empty Data gives an empty file, which is a seed too.
void Seed(const char* Target, const std::string& Name, const Bytes& Data) {
  const fs::path Dir = OutDir / Target;
  fs::create_directories(Dir);
  std::ofstream Out(Dir / Name, std::ios::binary);
  Out.write(reinterpret_cast<const char*>(Data.data()), std::streamsize(Data.size()));
  Written++;
}

// A comes in by value, so the caller's vector stays as it was and a temporary is moved in. Seeds
// mostly use this to put knob bytes after the data, because SplitInput takes the knobs from the
// end of the input.
Bytes Join(Bytes A, const Bytes& B) {
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

// ---- generated data ----

class Random {
public:
  // The product with an odd constant is one-to-one modulo 2^32, so different seeds start in
  // different states. The + 1 takes seed 0 to state 1: from state 0 the xorshift in Next would
  // return 0 forever.
  explicit Random(uint32_t Seed) : State(Seed * 2654435761u + 1) {}
  uint32_t Next() {
    // Unsigned 32-bit shifts and xors give the same sequence on every platform. A change to these
    // three steps, or to how many values a generator draws per item, changes nearly all the
    // generated data and with it the corpus.
    State ^= State << 13;
    State ^= State >> 17;
    State ^= State << 5;
    return State;
  }

private:
  uint32_t State;
};

// Draws two numbers per word: one picks the word, the other what follows it. One value in 16 ends
// a sentence with CR LF, one gives a comma, and the other 14 a space.
Bytes Text(size_t Size, uint32_t Seed) {
  static const char* const WORDS[] = {"the",    "archive", "Setup", "extract", "folder", "of",
                                      "a",      "FILE",    "data",  "window",  "and",    "to",
                                      "Vexlor", "stub",    "path",  "License", "is",     "in"};
  Random R(Seed);
  std::string S;
  while (S.size() < Size) {
    S += WORDS[R.Next() % (sizeof WORDS / sizeof WORDS[0])];
    const uint32_t P = R.Next() % 16;
    S += P == 0 ? ".\r\n" : P == 1 ? ", " : " ";
  }
  // The loop stops at or past Size, so this cuts the last word or separator where needed and the
  // result has exactly Size bytes. Size 0 gives an empty vector.
  S.resize(Size);
  return Bytes(S.begin(), S.end());
}

// Machine-code-like bytes: calls and jumps with nearby targets among other instructions.
Bytes Code(size_t Size, uint32_t Seed) {
  Random R(Seed);
  Bytes D;
  while (D.size() < Size) {
    // Two values in eight write a five-byte call (0xE8) or jump (0xE9), the other six a single
    // byte from OPS. Five-byte items are therefore common enough to give the x86 filters work
    // throughout the data.
    const uint32_t P = R.Next() % 8;
    if (P < 2) {
      D.push_back(P == 0 ? 0xE8 : 0xE9);
      // The displacement runs from -2048 to 2047 and is stored low byte first. A draw of 0 gives
      // -2048, which is 0xFFFFF800, so the bytes after the opcode are 00 F8 FF FF.
      const uint32_t Target = uint32_t(int32_t(R.Next() % 4096) - 2048);
      for (int I = 0; I < 4; I++)
        D.push_back(uint8_t(Target >> (8 * I)));
    } else {
      static const uint8_t OPS[] = {0x55, 0x89, 0xE5, 0x8B, 0x45, 0x08, 0x83, 0xC4, 0x5D, 0xC3};
      D.push_back(OPS[R.Next() % sizeof OPS]);
    }
  }
  // Cuts to the exact size, which can split the last call or jump. Its opcode then stands near the
  // end with fewer than four bytes behind it.
  D.resize(Size);
  return D;
}

// 16-byte bundles of the kind the IA-64 filter looks at (template 0x10 with branch slots).
Bytes Bundles(size_t Size, uint32_t Seed) {
  Random R(Seed);
  Bytes D(Size);
  for (size_t I = 0; I < Size; I++)
    D[I] = uint8_t(R.Next());
  // Overwrites the first byte of each whole bundle with 0x10 or 0x16 and leaves the other 15
  // random. The condition I + 16 <= Size keeps a shorter tail untouched.
  for (size_t I = 0; I + 16 <= Size; I += 16)
    D[I] = uint8_t(0x10 + (R.Next() % 2) * 6);
  return D;
}

// Fixed-size records with slowly changing fields: what the delta filter is for.
Bytes Records(size_t Size, uint32_t Channels) {
  Bytes D(Size);
  for (size_t I = 0; I < Size; I++)
    D[I] = uint8_t((I / Channels) * (1 + I % Channels) + (I % Channels) * 40);
  return D;
}

// Interleaved 16-bit samples of slow waves.
Bytes Audio(size_t Size, uint32_t Channels) {
  Bytes D(Size);
  int32_t Value[4] = {0, 1000, -500, 200};
  // Writes one sample per step, low byte first, going round the channels. An odd Size leaves the
  // last byte 0, since the loop needs two bytes for a sample.
  for (size_t I = 0; I + 1 < Size; I += 2) {
    const uint32_t C = uint32_t(I / 2 % Channels);
    // The slope turns every 64 bytes, which makes the wave. C is unsigned, so -41 - C wraps, and
    // the cast brings it back to a negative step: for C = 1 it is 0xFFFFFFD6, which is -42. The
    // index C % 4 keeps within Value, so channels beyond the fourth would share a running value.
    Value[C % 4] += int32_t((I / 64) % 2 == 0 ? 37 + C : -41 - C);
    D[I] = uint8_t(Value[C % 4]);
    D[I + 1] = uint8_t(Value[C % 4] >> 8);
  }
  return D;
}

// 24-bit pixel rows of gradients.
Bytes Pixels(uint32_t Width, uint32_t Height) {
  // Rows follow each other without padding, so the stride is 3 * Width. Callers that describe the
  // image to a filter depend on that: 40 by 30 pixels are 3600 bytes with a stride of 120.
  Bytes D;
  for (uint32_t Y = 0; Y < Height; Y++)
    for (uint32_t X = 0; X < Width; X++) {
      D.push_back(uint8_t(X * 3 + Y));
      D.push_back(uint8_t(X + Y * 2));
      D.push_back(uint8_t(X * 2 + Y * 5));
    }
  return D;
}

// Gives the encoders next to nothing to match or predict, so these samples exercise literals and
// poorly compressible blocks.
Bytes Noise(size_t Size, uint32_t Seed) {
  Random R(Seed);
  Bytes D(Size);
  for (auto& B : D)
    B = uint8_t(R.Next());
  return D;
}

// Repeats one 700-byte unit, so from byte 700 on every byte equals the one 700 before it and long
// matches are available. For 9000 bytes, 13 copies make 9100 and the last one is cut.
Bytes Repeats(size_t Size, uint32_t Seed) {
  const Bytes Unit = Text(700, Seed);
  Bytes D;
  while (D.size() < Size)
    D.insert(D.end(), Unit.begin(), Unit.end());
  D.resize(Size);
  return D;
}

// Name becomes part of the seed's file name, so it has to be unique in the list and valid as a
// file name. It is a bare pointer, which works because the names are string literals.
struct Sample {
  const char* Name;
  Bytes Data;
};

// Covers the sizes 0 and 1 besides the larger samples. The parentheses in Bytes(1, 'x') matter:
// they mean a count and a value, while braces would make a vector of the two bytes 1 and 'x'.
std::vector<Sample> Samples() {
  return {{"text", Text(6000, 1)},     {"code", Code(5000, 2)},   {"records", Records(4000, 4)},
          {"zeros", Bytes(3000, 0)},   {"noise", Noise(1500, 3)}, {"repeats", Repeats(9000, 4)},
          {"one-byte", Bytes(1, 'x')}, {"empty", Bytes()}};
}

// ---- streams ----

// The knobs of lz_stream and ppm_stream: whole refills or a step, a target size that covers
// Size, and the version.
Bytes StreamKnobs(size_t Size, uint8_t Step, bool Version36) {
  // The target computes its output size as knob 1 * 8192 + knob 2, so Size / 8192 + 1 always lands
  // above Size: 50000 gives 7, hence 57344. The last byte serves twice: its bit 0 selects version
  // 36 and its value is added to the size, making 57345. The middle byte holds as long as Size is
  // below 255 * 8192.
  return {Step, uint8_t(Size / 8192 + 1), uint8_t(Version36 ? 1 : 0)};
}

Bytes Ppm(const Bytes& Data, int Order, uint32_t MemoryMb, bool Matches) {
  PpmEntrySettings Settings = DefaultPpmEntrySettings();
  Settings.Model.MaxOrder = Order;
  Settings.Model.MemoryMb = MemoryMb;
  // One assignment zeroes both minimum lengths, and it has to come before the encoder is
  // constructed from Settings.
  if (!Matches) Settings.MinLongMatch = Settings.MinRun = 0;
  PpmEntryEncoder Encoder(Settings);
  Bytes Out;
  if (!Encoder.EncodeBuffer(Data, false, Out))
    std::fprintf(stderr, "make_seeds: PPM encoding failed\n");
  return Out;
}

// A filter choice for generated data of the filter's kind.
struct FilterSample {
  // Each name appears in seeds of several targets, with a prefix added per use, so a renamed
  // sample renames files in more than one folder.
  const char* Name;
  Bytes Data;
  FilterChoice Choice;
};

std::vector<FilterSample> FilterSamples() {
  std::vector<FilterSample> List;
  const auto Add = [&List](const char* Name, Bytes Data, StandardFilter Filter, uint32_t Channels,
                           uint32_t Stride) {
    FilterChoice Choice;
    Choice.Filter = Filter;
    Choice.Channels = Channels;
    Choice.Stride = Stride;
    Choice.DataStart = 0;
    // The filter's range is the whole sample, from 0 to its size. The size has to be read before
    // the next statement moves Data away, after which Data.size() would no longer tell the length.
    Choice.DataEnd = Data.size();
    List.push_back({Name, std::move(Data), Choice});
  };
  Add("x86", Code(6000, 5), FILTER_X86_CALL, 0, 0);
  Add("x86-jumps", Code(6000, 6), FILTER_X86_CALL_JUMP, 0, 0);
  Add("ia64", Bundles(4096, 7), FILTER_IA64, 0, 0);
  Add("delta", Records(4000, 3), FILTER_DELTA, 3, 0);
  // The stride has to agree with the generator: 40 pixels of 3 bytes make rows of 120. In the same
  // way the channel counts given for delta and audio repeat those passed to Records and Audio.
  Add("rgb", Pixels(40, 30), FILTER_RGB, 0, 120);
  Add("audio", Audio(4000, 2), FILTER_AUDIO, 2, 0);
  Add("upcase", Text(3000, 8), FILTER_UPCASE, 0, 0);
  return List;
}

// The stored form and records of a filtered entry through one PPM block.
Bytes FilteredPpm(const FilteredEntry& Entry) {
  Bytes Packed;
  PpmEncoder Encoder;
  PpmModelSettings Model;
  Model.MemoryMb = 4;
  // Packed is handed over here and filled by the later calls on Encoder, so it has to stay in
  // place until EndEntry has run.
  if (!Encoder.StartBlock(Packed, &Model, 2))
    std::fprintf(stderr, "make_seeds: no PPM model memory\n");
  size_t Next = 0;
  // Pos runs up to and including the data size, so that a record placed at the very end is still
  // written. The records have to be in ascending order of Position: Next stops at the first one
  // that does not match, and one with a smaller position behind it would block all that follow.
  for (size_t Pos = 0; Pos <= Entry.Data.size(); Pos++) {
    // Records go out before the literal at their position, and several at one position keep their
    // order. The decoder then knows a filter before the bytes it covers arrive.
    for (; Next < Entry.Records.size() && Entry.Records[Next].Position == Pos; Next++)
      Encoder.EncodeFilterRecord(Entry.Records[Next].Bytes);
    if (Pos < Entry.Data.size()) Encoder.EncodeLiteral(Entry.Data[Pos]);
  }
  Encoder.EndEntry();
  return Packed;
}

void StreamSeeds() {
  for (const Sample& S : Samples()) {
    for (const int Level : {1, 3, 5}) {
      LzEncoder Encoder(Level);
      const Bytes Packed = Encoder.EncodeBytes(S.Data.data(), S.Data.size(), false);
      // Level 3 gets the whole-input knob 0xFF, while levels 1 and 5 get the step knobs 7 and 35.
      // The refill path is thus varied along with the encoder level.
      Seed("lz_stream", std::string(S.Name) + "-level" + std::to_string(Level),
           Join(Packed, StreamKnobs(S.Data.size(), Level == 3 ? 0xFF : uint8_t(Level * 7), false)));
    }
    Seed("ppm_stream", std::string(S.Name) + "-order6",
         Join(Ppm(S.Data, 6, 2, true), StreamKnobs(S.Data.size(), 0xFF, false)));
  }
  // 50000 bytes of two kinds, text and then code, so the statistics change within one entry. This
  // is also the LZ seed in this function that asks for version 36.
  const Bytes Big = Join(Text(30000, 9), Code(20000, 10));
  LzEncoder BigEncoder(2);
  Seed("lz_stream", "mixed-50k",
       Join(BigEncoder.EncodeBytes(Big.data(), Big.size(), false),
            StreamKnobs(Big.size(), 0xFF, true)));

  const Bytes Words = Text(5000, 11);
  // One loop varies four things: the order, the refill step (the same number reused as a knob),
  // matches only for order 4, and version 36 only for order 16. The name carries the requested
  // order, while the encoder gets what PpmExpressibleOrder makes of it.
  for (const int Order : {2, 4, 16, 64})
    Seed("ppm_stream", "text-order" + std::to_string(Order),
         Join(Ppm(Words, PpmExpressibleOrder(Order), 1, Order == 4),
              StreamKnobs(Words.size(), uint8_t(Order), Order == 16)));
  Seed("ppm_stream", "zeros-runs",
       Join(Ppm(Bytes(4000, 0), 6, 1, true), StreamKnobs(4000, 0xFF, false)));

  // A PPM block, escape 0, and an LZ block in the same entry.
  {
    const Bytes First = Text(2000, 12), Second = Code(2000, 13);
    PpmEncoder Encoder;
    Bytes Packed;
    const PpmModelSettings Model;
    if (!Encoder.StartBlock(Packed, &Model, 2))
      std::fprintf(stderr, "make_seeds: no PPM model memory\n");
    for (const uint8_t Byte : First)
      Encoder.EncodeLiteral(Byte);
    // EndBlock and not EndEntry: the entry goes on, so the decoder has to read another block
    // header, and the LZ stream appended next supplies it.
    Encoder.EndBlock();
    LzEncoder Lz(3);
    // Replaces Packed, into which the PPM encoder wrote until now, so it must come after EndBlock.
    Packed = Join(Packed, Lz.EncodeBytes(Second.data(), Second.size(), false));
    const Bytes Knobs = StreamKnobs(First.size() + Second.size(), 0xFF, false);
    // The same bytes go to both stream targets, as both use the knob layout of StreamKnobs. The
    // size knob covers the two parts together, 4000 bytes.
    Seed("lz_stream", "ppm-then-lz", Join(Packed, Knobs));
    Seed("ppm_stream", "ppm-then-lz", Join(Packed, Knobs));
  }

  for (const FilterSample& S : FilterSamples()) {
    // A new writer per sample, so each seed's first record stands on its own and does not refer to
    // a filter defined for an earlier sample.
    FilterRecordWriter Writer;
    const FilteredEntry Entry = ApplyForwardFilters(S.Data.data(), S.Data.size(), S.Choice, Writer);
    const Bytes Packed = FilteredPpm(Entry);
    Seed("ppm_stream", std::string("filter-") + S.Name,
         Join(Packed, StreamKnobs(S.Data.size(), 0xFF, false)));
    Seed("lz_stream", std::string("ppm-filter-") + S.Name,
         Join(Packed, StreamKnobs(S.Data.size(), 0x20, false)));
    LzEncoder Lz(3, true);
    // This encoder gets the raw sample, unlike FilteredPpm above, which gets the data already
    // transformed together with its records.
    Seed("lz_stream", std::string("filter-") + S.Name,
         Join(Lz.EncodeBytes(S.Data.data(), S.Data.size(), false),
              StreamKnobs(S.Data.size(), 0xFF, false)));
  }
}

// ---- filter records and programs ----

// A record in the form the stream carries it, for a custom program (a new definition with
// the given registers and extra global data).
Bytes CustomRecord(const Bytes& Code, uint32_t Start, uint32_t Length, uint32_t RegMask,
                   const uint32_t* Regs, const Bytes& Globals) {
  // The body is collected first because the head byte in front of it has to carry the body's
  // length.
  VmBitWriter W;
  // The length flag is set from the start, since Length is written for every record. The register
  // and global-data flags are added only when those fields are written, as the reader has to know
  // from the head byte which ones to expect.
  uint8_t First = FILTER_RECORD_LENGTH;
  W.WriteVarNumber(Start);
  W.WriteVarNumber(Length);
  if (RegMask != 0) {
    First |= FILTER_RECORD_REGISTERS;
    // Seven mask bits, then a value only for each register whose bit is set, lowest first. A mask
    // of 1 is followed by Regs[0] alone.
    W.WriteBits(RegMask, 7);
    for (uint32_t I = 0; I < 7; I++)
      if ((RegMask >> I) & 1) W.WriteVarNumber(Regs[I]);
  }
  W.WriteVarNumber(uint32_t(Code.size()));
  for (const uint8_t B : Code)
    W.WriteByte(B);
  if (!Globals.empty()) {
    First |= FILTER_RECORD_GLOBALS;
    W.WriteVarNumber(uint32_t(Globals.size()));
    for (const uint8_t B : Globals)
      W.WriteByte(B);
  }
  // The low three bits of the head byte give the body length. Values 0 to 5 mean 1 to 6 bytes, 6
  // means one more byte holding L - 7, and 7 means two more bytes with L, high byte first. So L =
  // 6 gives 5, L = 7 gives 6 and 0, L = 262 gives 6 and 255, and L = 263 gives 7, 1, 7. L is never
  // 0, as Start is always written, and it has to fit 16 bits.
  const size_t L = W.Bytes.size();
  Bytes Out;
  if (L <= 6)
    Out = {uint8_t(First | (L - 1))};
  else if (L <= 262)
    Out = {uint8_t(First | 6), uint8_t(L - 7)};
  else
    Out = {uint8_t(First | 7), uint8_t(L >> 8), uint8_t(L)};
  return Join(Out, W.Bytes);
}

// filter_records steps: 0 record, 1 literals (up to 256 per step), 2 flush, 3 match, 4 new entry.
class StepWriter {
public:
  // No length is added after the step byte, because the record's own head byte tells where it
  // ends.
  void Record(const Bytes& R) {
    Out.push_back(0);
    Out.insert(Out.end(), R.begin(), R.end());
  }
  void Literals(const Bytes& Data) {
    // The count byte holds N - 1, so one step carries 1 to 256 bytes. 600 bytes become steps of
    // 256, 256 and 88 with count bytes 255, 255 and 87. Empty data writes no step at all, as a
    // count of 0 cannot be expressed.
    for (size_t Pos = 0; Pos < Data.size(); Pos += 256) {
      const size_t N = std::min<size_t>(256, Data.size() - Pos);
      Out.push_back(1);
      Out.push_back(uint8_t(N - 1));
      Out.insert(Out.end(), Data.begin() + std::ptrdiff_t(Pos),
                 Data.begin() + std::ptrdiff_t(Pos + N));
    }
  }
  void Flush() { Out.push_back(2); }
  void Match(uint32_t Distance, uint32_t Length) {
    // The distance is stored less one, so it must be 1 to 256. The length is stored in units of
    // four as 16 bits, high byte first, and a length that is not a multiple of 4 rounds down.
    // Match(100, 600) becomes 3, 99, 0, 150.
    Out.insert(Out.end(),
               {3, uint8_t(Distance - 1), uint8_t(Length / 4 >> 8), uint8_t(Length / 4)});
  }
  void NewEntry() { Out.push_back(4); }
  Bytes Out;
};

// filter_vm: 16-bit code length, code, block; knobs: seven registers and the flags.
Bytes VmSeed(const Bytes& Code, const Bytes& Block, const uint32_t (&Regs)[7], uint8_t Flags) {
  // Two bytes are reserved for the code length, so Code must stay below 65536 bytes. The block
  // needs no length: it is whatever lies between the code and the 29 knob bytes. The array
  // reference makes the compiler insist on exactly seven registers.
  Bytes Out(2);
  WriteLe16(Out.data(), uint16_t(Code.size()));
  Out = Join(Join(Out, Code), Block);
  for (const uint32_t R : Regs)
    for (int I = 0; I < 4; I++)
      Out.push_back(uint8_t(R >> (8 * I)));
  Out.push_back(Flags);
  return Out;
}

void FilterSeeds() {
  // One entry per standard filter, its block produced and flushed, then a second use of the
  // same definition on the next block.
  for (const FilterSample& S : FilterSamples()) {
    // The same writer makes the first record and the one for Again, so by then it has already sent
    // the filter's definition. A second writer would start over with a new definition.
    FilterRecordWriter Writer;
    const FilteredEntry Entry = ApplyForwardFilters(S.Data.data(), S.Data.size(), S.Choice, Writer);
    StepWriter Steps;
    size_t Pos = 0;
    // Writes the data up to each record's position, then the record. Positions must not go
    // backwards, or the iterator range for Literals would be reversed.
    for (const FilteredEntry::Record& R : Entry.Records) {
      Steps.Literals(Bytes(Entry.Data.begin() + std::ptrdiff_t(Pos),
                           Entry.Data.begin() + std::ptrdiff_t(R.Position)));
      Pos = R.Position;
      Steps.Record(R.Bytes);
    }
    Steps.Literals(Bytes(Entry.Data.begin() + std::ptrdiff_t(Pos), Entry.Data.end()));
    Steps.Flush();
    const Bytes Again =
        Writer.WriteRecord(S.Choice.Filter, RegistersFor(S.Choice, S.Data.size()), 600);
    Steps.Record(Again);
    // Supplies the 600 bytes of the second block. The distance is shorter than the length, so the
    // copy overlaps itself and repeats the last 100 bytes six times.
    Steps.Match(100, 600);
    Steps.Flush();
    Seed("filter_records", std::string("standard-") + S.Name, Steps.Out);
  }

  // Custom programs: the byte swap, and the standard transforms as programs the decoder
  // interprets; one with extra global data, chained filters on one block, and a new entry.
  {
    const Bytes Swap = ByteSwap16Program().Assemble();
    const uint32_t Regs[7] = {0, 0, 0, 0, 0, 0, 0};
    StepWriter Steps;
    // A register mask of 0 leaves the register field out altogether, so the zeros in Regs are
    // never written. The block length equals the 1000 literals that follow.
    Steps.Record(CustomRecord(Swap, 0, 1000, 0, Regs, {}));
    Steps.Literals(Text(1000, 14));
    Steps.Flush();
    // This block starts 5 bytes further on and covers 300, so the 400 literals after it reach past
    // its end. The record also carries 20 bytes of global data. No flush follows before NewEntry,
    // so the entry changes with this block's output not yet flushed.
    Steps.Record(CustomRecord(Swap, 5, 300, 0, Regs, Bytes(20, 7)));
    Steps.Literals(Code(400, 15));
    Steps.NewEntry();
    Steps.Literals(Text(100, 16));
    Seed("filter_records", "custom-byteswap", Steps.Out);
  }
  for (const StandardFilterIdentity& Id : STANDARD_FILTER_IDENTITIES) {
    const VmAssembler Program = StandardFilterProgram(Id.Filter);
    // A standard filter without a program of its own has nothing to assemble here. The same test
    // decides which filters get program seeds further down.
    if (Program.InstructionCount() == 0) continue;
    uint32_t Regs[7] = {};
    // For RGB, register 0 is the row length in bytes plus 3: rows of 20 pixels give 63. For the
    // others it is 2, which matches the two channels of the audio data. Both data sets are 1200
    // bytes long, the length in the record, and the mask 1 sends register 0 alone.
    Regs[0] = Id.Filter == FILTER_RGB ? 3 * 20 + 3 : 2;
    StepWriter Steps;
    Steps.Record(CustomRecord(Program.Assemble(), 0, 1200, 1, Regs, {}));
    Steps.Literals(Id.Filter == FILTER_RGB ? Pixels(20, 20) : Audio(1200, 2));
    Steps.Flush();
    Seed("filter_records", "program-" + std::to_string(Id.Filter), Steps.Out);
  }

  // filter_vm: every program, the sent bytecode of each standard filter, and a broken
  // checksum.
  const Bytes Block = Code(2048, 17);
  for (const StandardFilterIdentity& Id : STANDARD_FILTER_IDENTITIES) {
    // The frame in the filter_vm target reads these registers: register 4 becomes the filtered
    // size, so it has to be the block's length, and register 6 goes into the written-position
    // field. Register 3 points at the global area.
    const uint32_t R[7] = {Id.Filter == FILTER_RGB ? 3 * 16 + 3 : 3u,
                           1,
                           0,
                           VM_GLOBAL_ADDR,
                           uint32_t(Block.size()),
                           0,
                           0x1000};
    // Flags 0 lets the target compute the checksum byte itself and run the program once. The
    // assembled programs below pass 2, which runs each prepared program a second time.
    Seed("filter_vm", "standard-" + std::to_string(Id.Filter),
         VmSeed(StandardFilterBytecode(Id.Filter), Block, R, 0));
    const VmAssembler Program = StandardFilterProgram(Id.Filter);
    if (Program.InstructionCount() != 0)
      Seed("filter_vm", "program-" + std::to_string(Id.Filter),
           VmSeed(Program.Assemble(), Block, R, 2));
  }
  {
    // Register 4 is 1000 although the block has 2048 bytes, so the frame announces a filtered size
    // smaller than the data in memory.
    const uint32_t R[7] = {0, 0, 0, VM_GLOBAL_ADDR, 1000, 0, 0};
    Seed("filter_vm", "byteswap", VmSeed(ByteSwap16Program().Assemble(), Block, R, 0));
    Bytes Broken = ByteSwap16Program().Assemble();
    // Byte 0 is the xor of all the others, so flipping some of its bits is certain to make it
    // wrong. It needs flag 1 in the next line, without which the target would overwrite the byte
    // with a valid checksum.
    Broken[0] ^= 0x55;
    Seed("filter_vm", "bad-checksum", VmSeed(Broken, Block, R, 1));
  }

  // vm_vs_native: the filters with programs, in the target's order, on data of their kind.
  uint8_t Index = 0;
  for (const StandardFilterIdentity& Id : STANDARD_FILTER_IDENTITIES) {
    // This skip comes before Index is advanced, so Index counts only the filters that have a
    // program. An index that counted skipped filters would select another filter in the target.
    if (StandardFilterProgram(Id.Filter).InstructionCount() == 0) continue;
    Bytes Data;
    uint32_t R0 = 0, R1 = 0;
    switch (Id.Filter) {
    case FILTER_RGB:
      Data = Pixels(30, 20);
      // A row of 30 pixels is 90 bytes, plus the 3 that register 0 includes for RGB.
      R0 = 90 + 3;
      R1 = 1;
      break;
    case FILTER_AUDIO:
      Data = Audio(3000, 2);
      R0 = 2;
      break;
    case FILTER_DELTA:
      Data = Records(3000, 4);
      R0 = 4;
      break;
    case FILTER_UPCASE: {
      // Data is the encoded text and not the plain one, as the filter undoes this encoding.
      // Register 4 below takes Data.size() after the switch, so it follows the encoded length
      // whatever that is.
      const Bytes Plain = Text(2000, 18);
      EncodeUpcase(Plain.data(), Plain.size(), Data);
      break;
    }
    default:
      Data = Code(3000, 19);
      break;
    }
    Bytes S = Data;
    S.push_back(Index++);
    // The registers follow the index byte, low byte first, so the knobs are one byte and then 28.
    // Changing the order here means changing how the target splits its input.
    for (const uint32_t R : {R0, R1, 0u, VM_GLOBAL_ADDR, uint32_t(Data.size()), 0u, 0x12345u})
      for (int I = 0; I < 4; I++)
        S.push_back(uint8_t(R >> (8 * I)));
    Seed("vm_vs_native", "filter-" + std::to_string(Id.Filter), S);
  }
}

// ---- round trips ----

void RoundTripSeeds() {
  for (const Sample& S : Samples()) {
    Seed("roundtrip_lz", std::string(S.Name) + "-level3", Join(S.Data, {2, 0x81, 0xFF, 0}));
    Seed("roundtrip_lz", std::string(S.Name) + "-level5-split", Join(S.Data, {4, 0x40, 7, 0x0E}));
    Seed("roundtrip_ppm", S.Name, Join(S.Data, {5, 0x82, 0x80}));
  }
  Seed("roundtrip_ppm", "text-order16-split", Join(Text(4000, 20), {15, 0x83, 0x90}));
  for (const FilterSample& S : FilterSamples()) {
    // Numbers the filters 1 to 7 for the target's first knob. The last branch takes whatever is
    // left, which in this list is the upcase filter, so a filter added to FilterSamples needs a
    // branch of its own.
    const uint8_t Filter = uint8_t(S.Choice.Filter == FILTER_X86_CALL        ? 1
                                   : S.Choice.Filter == FILTER_X86_CALL_JUMP ? 2
                                   : S.Choice.Filter == FILTER_IA64          ? 3
                                   : S.Choice.Filter == FILTER_DELTA         ? 4
                                   : S.Choice.Filter == FILTER_RGB           ? 5
                                   : S.Choice.Filter == FILTER_AUDIO         ? 6
                                                                             : 7);
    // For RGB this is the row width in pixels less one: 120 / 3 - 1 = 39. Otherwise it is the
    // channel count less one, so 3 channels give 2. Filters listed with 0 channels wrap to 255.
    const uint8_t Parameter =
        uint8_t(S.Choice.Filter == FILTER_RGB ? S.Choice.Stride / 3 - 1 : S.Choice.Channels - 1);
    Seed("roundtrip_filters", S.Name, Join(S.Data, {Filter, Parameter, 0, 255, 0xFF}));
    Seed("roundtrip_lz", std::string("filters-") + S.Name, Join(S.Data, {2, 0x81, 0xFF, 1}));
  }
  Seed("roundtrip_filters", "chosen-code", Join(Code(5000, 21), {0, 0, 0, 255, 0x10}));
}

// ---- archives ----

constexpr const char* PASSWORD = "fuzz";

// The encryptor under a fixed salt, so that the seeds do not change from run to run.
class FixedSaltCipher final : public PackCipher {
public:
  // Inner does the real key set-up and encryption and only the salt is replaced. Begin passes on
  // the salt it is given, so the key matches the salt made here.
  explicit FixedSaltCipher(const char* Password, uint8_t SaltByte)
      : Inner(Password, SaltPolicy::PER_ARCHIVE, ToWide), Fill(SaltByte) {}
  void MakeSalt(uint8_t* Salt) override {
    // Consecutive byte values from Fill on, wrapping past 255. With 0x10 the salt begins 0x10,
    // 0x11, 0x12. A random salt would change the encrypted bytes at every run.
    for (size_t I = 0; I < SALT_SIZE; I++)
      Salt[I] = uint8_t(Fill + I);
  }
  void Begin(const uint8_t* Salt, bool PreserveInput) override { Inner.Begin(Salt, PreserveInput); }
  void EncryptBlocks(uint8_t* Data, size_t Length) override { Inner.EncryptBlocks(Data, Length); }

private:
  Encryptor Inner;
  uint8_t Fill;
};

// What archive_reader's header cipher undoes: nothing.
class PlainCipher final : public PackCipher {
public:
  // The writer still asks for a salt, so the archive is laid out as one with encrypted headers,
  // but EncryptBlocks leaves the bytes alone. The headers stay readable, and a mutation of them
  // reaches the parser directly.
  void MakeSalt(uint8_t* Salt) override {
    for (size_t I = 0; I < SALT_SIZE; I++)
      Salt[I] = uint8_t(0xA0 + I);
  }
  void Begin(const uint8_t*, bool) override {}
  void EncryptBlocks(uint8_t*, size_t) override {}
};

// Gives the fields most entries share, and callers change the rest. The size is taken as stated
// and not measured, so it has to match the data passed to Add. The time is a constant, since a
// clock value would make each run's headers differ.
EntryFields File(const std::string& Name, size_t Size) {
  EntryFields F;
  F.Name = Name;
  F.UnpackedSize = Size;
  F.DosTime = 0x5A8C6B21;
  F.Attributes = 0x20;
  return F;
}

struct ArchiveBuilder {
  // Has to be declared before Writer: members are constructed in this order and destroyed in
  // reverse, and Writer is built on a reference to Sink.
  MemorySink Sink;
  ArchiveWriter Writer{Sink};

  // To be called before any entry. Header encryption, where wanted, is switched on with
  // Writer.EncryptHeaders before this call, as the callers do.
  void Main(uint16_t Flags = 0, uint8_t EncryptionVersion = 0) {
    MainFields M;
    M.Flags = Flags;
    M.EncryptionVersion = EncryptionVersion;
    Check(Writer.WriteMainHeader(M));
  }
  void Add(EntryFields F, const Bytes& Data, EntryEncoder* Encoder = nullptr,
           PackCipher* Cipher = nullptr) {
    // Source only points into Data and lives until this call returns, so the entry has to be
    // written out completely within AddEntry.
    MemorySource Source(Data.data(), Data.size());
    EntryOptions Options;
    Options.Encoder = Encoder;
    Options.Cipher = Cipher;
    Check(Writer.AddEntry(std::move(F), &Source, Options));
  }
  void Comment(const std::string& Text, PackCipher* Cipher = nullptr) {
    EntryOptions Options;
    Options.Cipher = Cipher;
    Check(Writer.AddSubBlock(CommentFields(false), reinterpret_cast<const uint8_t*>(Text.data()),
                             Text.size(), Options));
  }
  Bytes End(const EndFields& Fields = {}) {
    // Nothing can follow the end block, so this comes last. The archive is returned as a copy and
    // stays valid after the builder is gone.
    Check(Writer.WriteEndBlock(Fields));
    return Sink.Bytes;
  }
  // Reports the writer's message and goes on, so one failed block does not stop the remaining
  // seeds. The messages on stderr are the only sign of it.
  void Check(bool Ok) {
    if (!Ok) std::fprintf(stderr, "make_seeds: %s\n", Writer.Error().c_str());
  }
};

const char* const SCRIPT = "Path=Vexlor Demo\r\nSilent=1\r\nSetup=setup.exe\r\n";

void ArchiveSeeds() {
  {
    ArchiveBuilder A;
    A.Main();
    A.Comment(SCRIPT);
    EntryFields Folder = File("docs", 0);
    Folder.Flags = FILE_FOLDER;
    Folder.Attributes = 0x10;
    A.Add(Folder, {});
    A.Add(File("docs\\readme.txt", 600), Text(600, 30));
    A.Add(File("empty.txt", 0), {});
    Seed("archive_reader", "stored", A.End());
  }
  {
    ArchiveBuilder A;
    A.Main();
    LzEncoder Lz(3);
    A.Add(File("text.txt", 5000), Text(5000, 31), &Lz);
    A.Add(File("code.bin", 3000), Code(3000, 32), &Lz);
    EndFields End;
    End.Flags = END_DATA_CRC | END_VOLUME_NUMBER;
    Seed("archive_reader", "lz", A.End(End));
  }
  {
    ArchiveBuilder A;
    // Both entries go through this one encoder. The second has the same content as the first, so
    // in a solid archive its matches can reach back into the first entry's data, and a reader has
    // to keep the window between them.
    A.Main(MAIN_SOLID);
    LzEncoder Lz(2);
    const Bytes Base = Text(3000, 33);
    A.Add(File("a.txt", Base.size()), Base, &Lz);
    EntryFields Second = File("b.txt", Base.size());
    // Only the second entry is marked solid, because the first has nothing before it to continue
    // from.
    Second.Flags = FILE_SOLID;
    A.Add(Second, Base, &Lz);
    Seed("archive_reader", "lz-solid", A.End());
  }
  {
    ArchiveBuilder A;
    A.Main();
    PpmEntryEncoder Ppm(DefaultPpmEntrySettings());
    PpmEntrySettings Small = DefaultPpmEntrySettings();
    Small.Model.MemoryMb = 1;
    PpmEntryEncoder SmallPpm(Small);
    A.Add(File("words.txt", 4000), Text(4000, 34), &SmallPpm);
    Seed("archive_reader", "ppm", A.End());
  }
  {
    ArchiveBuilder A;
    A.Main();
    FixedSaltCipher Cipher(PASSWORD, 0x10);
    LzEncoder Lz(3);
    // One entry is encrypted as it is, the next is compressed first and then encrypted, so the
    // reader meets decryption both alone and in front of the unpacker.
    A.Add(File("secret.txt", 700), Text(700, 35), nullptr, &Cipher);
    A.Add(File("secret.lz", 2000), Text(2000, 36), &Lz, &Cipher);
    Seed("archive_reader", "encrypted-data", A.End());
  }
  for (const uint8_t Version : {uint8_t(29), uint8_t(36)}) {
    ArchiveBuilder A;
    PlainCipher Plain;
    // Must precede Main. The main header itself stays plain, with its flag announcing that the
    // blocks after it are encrypted.
    A.Writer.EncryptHeaders(&Plain);
    A.Main(MAIN_HAS_ENCRYPTION_VERSION, Version);
    A.Comment(SCRIPT);
    A.Add(File("one.txt", 300), Text(300, 37));
    EndFields End;
    End.Flags = END_ZERO_TAIL;
    Seed("archive_reader", "encrypted-headers-" + std::to_string(Version), A.End(End));
  }
  {
    ArchiveBuilder A;
    A.Main();
    EntryFields Wide = File("name", 100);
    Wide.WideName = u"na\u00efve \u0444\u0430\u0439\u043b.txt";
    Wide.Form = NameForm::ENCODED_WIDE;
    A.Add(Wide, Text(100, 38));
    EntryFields Utf8 = File("", 50);
    Utf8.WideName = u"\u65e5\u672c\\\u8a9e.txt";
    Utf8.Form = NameForm::UTF8;
    A.Add(Utf8, Text(50, 39));
    EntryFields Times = File("times.txt", 10);
    // Fills every slot with a different time: the seconds field moves on by one per slot, slots
    // with odd numbers set the odd second, and the fraction loses its low byte each time
    // (0x123456, 0x1234, 0x12).
    for (int Slot = 0; Slot < EXT_TIME_SLOTS; Slot++) {
      Times.Times[Slot].Present = true;
      Times.Times[Slot].DosTime = 0x5A8C6B21 + uint32_t(Slot);
      Times.Times[Slot].OddSecond = Slot % 2 == 1;
      Times.Times[Slot].Fraction = 0x123456u >> (8 * Slot);
    }
    A.Add(Times, Text(10, 40));
    EntryFields Large = File("large.bin", 64);
    Large.ForceLarge = true;
    A.Add(Large, Bytes(64, 0x41));
    EntryFields Unrecorded = File("unrecorded.bin", 64);
    Unrecorded.SizeNotRecorded = true;
    A.Add(Unrecorded, Bytes(64, 0x42));
    EntryFields Partial = File("partial.txt", 5);
    Partial.Flags = FILE_PARTIAL_CHECK;
    Partial.Trailing = {1, 2, 3};
    A.Add(Partial, Text(5, 41));
    EntryFields Unix = File("run.sh", 20);
    Unix.HostSystem = HOST_UNIX;
    // Attributes are read according to the host system: for Unix this octal value is a regular
    // file with mode 755, while the other entries carry DOS attribute bits.
    Unix.Attributes = 0100755;
    A.Add(Unix, Text(20, 42));
    EntryFields Split = File("split.bin", 200);
    // The entry claims to go on in another volume, and END_NEXT_VOLUME on the end block below says
    // the same of the archive.
    Split.Flags = FILE_SPLIT_AFTER;
    A.Add(Split, Bytes(200, 0x43));
    OtherBlockFields Seal;
    Seal.Type = AV_BLOCK;
    Seal.Body = {1, 2, 3, 4};
    A.Check(A.Writer.AddOtherBlock(Seal));
    OtherBlockFields Unknown;
    Unknown.Type = 0x77;
    // AddOtherBlock gets only a pointer to the payload, so this has to equal the payload's 16
    // bytes.
    Unknown.DataSize = 16;
    const Bytes Payload(16, 0x44);
    A.Check(A.Writer.AddOtherBlock(Unknown, Payload.data()));
    EndFields End;
    End.Flags = END_NEXT_VOLUME;
    Seed("archive_reader", "fields", A.End(End));
  }
  {
    ArchiveBuilder A;
    A.Main();
    A.Add(File("after-stub.txt", 100), Text(100, 43));
    // The archive begins 3000 bytes into the file, so the reader has to search for its start as it
    // does behind an executable stub.
    Seed("archive_reader", "joined-to-stub", Join(Code(3000, 44), A.End()));
  }

  // header_crypto: the password length (bit 7: compare the portable paths), the password,
  // the archive.
  struct HeaderCase {
    // Version also decides about the portable comparison: only the version 36 case sets bit 7 of
    // the leading byte.
    const char* Name;
    const char* Password;
    uint8_t Version;
  };
  for (const HeaderCase& C :
       {HeaderCase{"version29", PASSWORD, 29}, HeaderCase{"version36", PASSWORD, 36},
        HeaderCase{"long-password", "a password of forty-five characters, or more", 29}}) {
    ArchiveBuilder A;
    // Headers and data get different salt bytes under the same password, so a reader has to derive
    // a separate key for each.
    FixedSaltCipher Headers(C.Password, 0x30);
    FixedSaltCipher Data(C.Password, 0x50);
    A.Writer.EncryptHeaders(&Headers);
    A.Main(MAIN_HAS_ENCRYPTION_VERSION, C.Version);
    A.Comment(SCRIPT, &Data);
    A.Add(File("one.txt", 300), Text(300, 45), nullptr, &Data);
    EntryFields Folder = File("two", 0);
    Folder.Flags = FILE_FOLDER;
    A.Add(Folder, {});
    const Bytes Archive = A.End();
    const std::string Password = C.Password;
    // The length shares its byte with bit 7, so a password must have 1 to 127 bytes. The password
    // "fuzz" gives 0x04 for version 29 and 0x84 for version 36. This target reads its parameters
    // from the front of the input, so nothing is added after the archive.
    Bytes S = {uint8_t(Password.size() | (C.Version == 36 ? 0x80 : 0))};
    S.insert(S.end(), Password.begin(), Password.end());
    Seed("header_crypto", C.Name, Join(S, Archive));
  }
}

// ---- sub-block data, stream names and descriptors ----

Bytes Utf16(const std::u16string& Text) {
  // Writes each unit low byte first and adds neither a byte order mark nor a terminator. Surrogate
  // pairs need no care, as units are copied one by one.
  Bytes Out;
  for (const char16_t Unit : Text) {
    Out.push_back(uint8_t(Unit));
    Out.push_back(uint8_t(Unit >> 8));
  }
  return Out;
}

// A security identifier: revision 1, the authority (big-endian 48-bit) and its parts.
Bytes Sid(uint8_t Authority, std::initializer_list<uint32_t> Parts) {
  // Only the lowest of the authority's six big-endian bytes is set, which is enough for values up
  // to 255. The parts are little-endian, unlike the authority. The result has 8 + 4 * Parts.size()
  // bytes: Sid(5, {32, 544}) takes 16.
  Bytes Out = {1, uint8_t(Parts.size()), 0, 0, 0, 0, 0, Authority};
  for (const uint32_t Part : Parts)
    for (int I = 0; I < 4; I++)
      Out.push_back(uint8_t(Part >> (8 * I)));
  return Out;
}

// An access-control entry of Type holding Body after its 4-byte header.
Bytes Ace(uint8_t Type, uint8_t Flags, const Bytes& Body) {
  Bytes Out = {Type, Flags, 0, 0};
  Out.insert(Out.end(), Body.begin(), Body.end());
  // The size counts the 4-byte header too, so it is filled in after the body. A 4-byte mask with a
  // 12-byte identifier gives 20.
  Out[2] = uint8_t(Out.size());
  Out[3] = uint8_t(Out.size() >> 8);
  return Out;
}

Bytes Acl(uint8_t Revision, const std::vector<Bytes>& Entries) {
  Bytes Out = {Revision, 0, 0, 0, uint8_t(Entries.size()), uint8_t(Entries.size() >> 8), 0, 0};
  for (const Bytes& Entry : Entries)
    Out.insert(Out.end(), Entry.begin(), Entry.end());
  // The total covers the 8-byte header and all entries. A list without entries is therefore 8
  // bytes long and not empty, which is how Descriptor tells an empty list from an absent one.
  Out[2] = uint8_t(Out.size());
  Out[3] = uint8_t(Out.size() >> 8);
  return Out;
}

// A self-relative descriptor of the given parts (an empty part is absent).
Bytes Descriptor(const Bytes& Owner, const Bytes& Group, const Bytes& Sacl, const Bytes& Dacl) {
  // 0x8000 marks the self-relative form, where the parts are found by offsets from the start. The
  // two other bits say that a system or a discretionary list is present.
  uint16_t Control = 0x8000;
  if (!Sacl.empty()) Control |= 0x0010;
  if (!Dacl.empty()) Control |= 0x0004;
  Bytes Out(20, 0);
  Out[0] = 1;
  Out[2] = uint8_t(Control);
  Out[3] = uint8_t(Control >> 8);
  const Bytes* Parts[] = {&Owner, &Group, &Sacl, &Dacl};
  for (size_t I = 0; I < 4; I++) {
    if (Parts[I]->empty()) continue;
    // The offset is the size before the part is appended, so this line has to come before the
    // insert. With a 16-byte owner and a 12-byte group, the owner is at 20, the group at 36 and
    // the next part at 48. An absent part keeps offset 0.
    WriteLe32(Out.data() + 4 + 4 * I, uint32_t(Out.size()));
    Out.insert(Out.end(), Parts[I]->begin(), Parts[I]->end());
  }
  return Out;
}

Bytes Mask(uint32_t Access) {
  Bytes Out(4);
  WriteLe32(Out.data(), Access);
  return Out;
}

std::vector<std::pair<std::string, Bytes>> Descriptors() {
  const Bytes Admins = Sid(5, {32, 544}), System = Sid(5, {18}), World = Sid(1, {0});
  const Bytes User = Sid(5, {21, 0x11111111, 0x22222222, 0x33333333, 1001});
  Bytes ObjectBody = Join(Mask(0x10), Mask(3)); // access mask, both GUIDs present
  // Adds room for two 16-byte GUIDs after the mask and the flags, making 40 bytes. The identifier
  // joined on later has to start right there.
  ObjectBody.resize(ObjectBody.size() + 32, 0x5A);
  return {
      {"owner-group-dacl", Descriptor(Admins, System, {},
                                      Acl(2, {Ace(0, 0, Join(Mask(0x1F01FF), System)),
                                              Ace(0, 3, Join(Mask(0x1200A9), World)),
                                              Ace(1, 0, Join(Mask(0x40000), User))}))},
      {"sacl-label-object",
       Descriptor(User, User, Acl(2, {Ace(0x11, 0, Join(Mask(1), Sid(16, {0x2000})))}),
                  Acl(4, {Ace(5, 0, Join(ObjectBody, Admins)), Ace(0x09, 0, Join(Mask(1), World)),
                          Ace(0x42, 0, Bytes(8, 0))}))},
      {"owner-only", Descriptor(Admins, {}, {}, {})},
      {"empty-dacl", Descriptor({}, {}, {}, Acl(2, {}))},
  };
}

void SubBlockSeeds() {
  {
    ArchiveBuilder A;
    A.Main();
    A.Comment(SCRIPT);
    A.Add(File("host.txt", 100), Text(100, 60));
    // Copied out of the temporary list, since a reference to the element would dangle after this
    // statement. Index 0 is the owner-group-dacl entry, so the order in Descriptors matters here.
    const Bytes Descriptor = Descriptors()[0].second;
    A.Check(A.Writer.AddSubBlock(SecurityFields(), Descriptor.data(), Descriptor.size()));
    const Bytes Stream = Text(300, 61);
    A.Check(A.Writer.AddSubBlock(StreamFields(u":Zone.Identifier"), Stream.data(), Stream.size()));
    Seed("sub_block_data", "comment-acl-stream", A.End());
  }
  {
    ArchiveBuilder A;
    A.Main();
    const Bytes Wide = Utf16(u"Title=\u0414\u0435\u043c\u043e\r\nPath=\u00e9t\u00e9\r\n");
    // The flag tells the reader that the comment is UTF-16, and it has to agree with the bytes
    // from Utf16. ArchiveBuilder::Comment passes false for narrow text.
    A.Check(A.Writer.AddSubBlock(CommentFields(true), Wide.data(), Wide.size()));
    A.Add(File("a.txt", 10), Text(10, 62));
    Seed("sub_block_data", "comment-utf16", A.End());
  }
  {
    ArchiveBuilder A;
    A.Main();
    LzEncoder Lz(3);
    EntryOptions Options;
    Options.Encoder = &Lz;
    const Bytes Long = Text(3000, 63);
    A.Check(A.Writer.AddSubBlock(CommentFields(false), Long.data(), Long.size(), Options));
    PpmEntrySettings Small = DefaultPpmEntrySettings();
    Small.Model.MemoryMb = 1;
    PpmEntryEncoder Ppm(Small);
    // Options is used again with only the encoder exchanged, so the comment goes through LZ and
    // the stream through PPM.
    Options.Encoder = &Ppm;
    const Bytes Stream = Text(2000, 64);
    A.Check(A.Writer.AddSubBlock(StreamFields(u":packed:$DATA"), Stream.data(), Stream.size(),
                                 Options));
    Seed("sub_block_data", "packed", A.End());
  }
  {
    ArchiveBuilder A;
    PlainCipher Plain;
    A.Writer.EncryptHeaders(&Plain);
    A.Main(MAIN_HAS_ENCRYPTION_VERSION, 36);
    // The headers pass through PlainCipher unchanged, while the sub-block data is really encrypted
    // under PASSWORD. The headers thus parse without a key and only the contents need one.
    FixedSaltCipher Data(PASSWORD, 0x70);
    A.Comment(SCRIPT, &Data);
    const Bytes Stream = Text(200, 65);
    EntryOptions Options;
    Options.Cipher = &Data;
    A.Check(A.Writer.AddSubBlock(StreamFields(u":secret"), Stream.data(), Stream.size(), Options));
    Seed("sub_block_data", "encrypted", A.End());
  }

  // stream_name: the host as UTF-16 units, the stored name, then the host's unit count.
  const auto StreamSeed = [](const std::string& Name, const std::u16string& Host,
                             const std::u16string& Stored) {
    // Host and stored name have no mark between them, so the count at the end is needed to split
    // them. It is in units and not bytes: the host of 1000 units takes 2000 bytes and its count is
    // stored as E8 03.
    Bytes S = Join(Utf16(Host), StreamFields(Stored).SubBlockData);
    S.push_back(uint8_t(Host.size()));
    S.push_back(uint8_t(Host.size() >> 8));
    Seed("stream_name", Name, S);
  };
  StreamSeed("plain", u"docs\\readme.txt", u":Zone.Identifier");
  StreamSeed("data-suffix", u"C:\\x\\file.bin", u":meta:$DATA");
  StreamSeed("one-unit-host", u"a", u":s");
  StreamSeed("suffix-only", u"file", u":$DATA");
  StreamSeed("traversal", u"file", u":x\\..\\..\\e.exe");
  StreamSeed("index", u"folder", u"::$INDEX_ALLOCATION");
  // This and the next seed lie on either side of the limit, with the leading colon not counted in
  // the length.
  StreamSeed("longest", u"f", u":" + std::u16string(MAX_STREAM_NAME, u'n'));
  StreamSeed("too-long", u"f", u":" + std::u16string(MAX_STREAM_NAME + 1, u'n'));
  StreamSeed("long-host", std::u16string(1000, u'h'), u":" + std::u16string(30, u's'));

  for (const auto& [Name, Content] : Descriptors())
    Seed("security_descriptor", Name, Content);
}

// ---- script and messages ----

void ScriptSeeds() {
  // The script text is the whole input, without knob bytes, so the seeds can be read and edited as
  // plain text.
  const auto Add = [](const char* Name, const std::string& Text) {
    Seed("script_reader", Name, Bytes(Text.begin(), Text.end()));
  };
  Add("every-command", "; a comment line\r\n"
                       "Title=Vexlor Demo\r\nPath=%ProgramFiles%\\Vexlor Demo\r\nSavePath\r\n"
                       "Silent=1\r\nOverwrite=1\r\nTempMode=Install Demo?,Demo\r\n"
                       "Setup=setup.exe /quiet \"%sfxname%\"\r\nPresetup=check.exe\r\n"
                       "Shortcut=D, \"demo.exe\", , \"The demo\", Demo, demo.ico\r\n"
                       "Delete=*.tmp\r\nExtSign=1\r\nText=One line\r\n");
  // The last block is never closed, so the reader meets the end of the input inside a text block.
  Add("text-blocks", "Text\n{\nFirst line of the text   \n<b>bold</b>\n}\nLicense=Terms\n{\n"
                     "You agree.\n\n}\nText\n{\nunterminated block\n");
  // Lines end in a lone CR here, where the other scripts use CR LF or LF. The last shortcut field
  // opens a quote that is not closed on its line.
  Add("fields-and-quotes",
      "Shortcut=P,\"a, \"\"quoted\"\" name\",\t tabbed ,,\"open\r"
      "Setup=\"C:\\Program Files\\x.exe\" -a=b -c\rPath=\"%TEMP%\\%UNSET%\\%\"\r");
  Add("long-line", "Title=" + std::string(5000, 'x') + "\nPath=" + std::string(4100, '%') +
                       "\nTEXT=" + std::string(4095, 'y') + "\n");
  Add("odd-lines", "=value without a key\r\r\n\n  Silent = 2\nsilent=0\nNoSuchKey=1\n"
                   "Path\nLICENSE\n}\n");
}

void MessageSeeds() {
  const std::vector<TranslatableText> Known = {
      {false, "", "Extracting %s", 0},
      {false, "", "CRC failed in %s", 0},
      {true, "STARTDLG", "Install", 0},
      {true, "STARTDLG", "Cancel", 0},
      {true, "STARTDLG", "Destination folder", 0},
  };
  // Keys are made by the same function for the translation and for the known texts, so an entry
  // matches only when the flag, the extra part and the text all agree with those in Known.
  const auto Key = [](bool Dialog, const char* Extra, const char* Text) {
    return MessageKey(TranslatableText{Dialog, Extra, Text, 0});
  };
  std::string Translation = "; a translation\ncodepage=1251\n";
  Translation += Key(false, "", "Extracting %s") +
                 "=\"\u0420\u0430\u0441\u043f\u0430\u043a\u043e\u0432\u043a\u0430 %s\"\n";
  // The doubled escapes leave backslash sequences in the translation itself: the value reads
  // \"%s\"\n\ttab between its quotes, and the message code has to resolve them.
  Translation += Key(false, "", "CRC failed in %s") + "=\"CRC \\\"%s\\\"\\n\\ttab\"\n";
  Translation += Key(true, "STARTDLG", "Install") +
                 "=\"\u0423\u0441\u0442\u0430\u043d\u043e\u0432\u0438\u0442\u044c\"\n";
  Translation += Key(true, "STARTDLG", "Cancel") + "=\"" + std::string(300, 'c') + "\"\n";
  Translation += Key(true, "STARTDLG", "Destination folder") + "=\"Zielordner\"\n";
  // This key and the next are not among the Known texts: they carry settings for a dialog and the
  // text direction.
  Translation += Key(true, "STARTDLG", "") + "=\"120*110\"\n";
  Translation += Key(true, "LTR", "LTR") + "=\"RTL\"\n";
  const Bytes Stub = Code(2000, 50);
  for (const MessageTarget Target : {MessageTarget::WINDOWS, MessageTarget::LINUX}) {
    std::string Block, Error;
    // A failure skips only this target's seed, and the loop goes on with the other one. Block and
    // Error are declared inside the loop, so each target starts with empty strings.
    if (!BuildMessageBlock(Translation, Target, Known, Block, Error)) {
      std::fprintf(stderr, "make_seeds: message block: %s\n", Error.c_str());
      continue;
    }
    ArchiveBuilder A;
    A.Main();
    A.Add(File("x.txt", 10), Text(10, 51));
    // The message block lies between the stub and the archive, so a search from the start of the
    // file meets it before the archive's own marker.
    const Bytes Module = Join(Join(Stub, Bytes(Block.begin(), Block.end())), A.End());
    Seed("message_block", Target == MessageTarget::WINDOWS ? "windows" : "linux", Module);
  }
  // The last line without its line end, and a marker after the archive (not found).
  std::string Raw = "**"
                    "*messages***\r\n" +
                    Key(true, "STARTDLG", "Install") + "=\"Go";
  // The input ends inside the value, with neither a closing quote nor a line end, so the reader
  // has to stop at the end of the data.
  Seed("message_block", "last-line", Join(Stub, Bytes(Raw.begin(), Raw.end())));
  ArchiveBuilder A;
  A.Main();
  Seed("message_block", "after-archive", Join(A.End(), Bytes(Raw.begin(), Raw.end())));
}

// The forms that try to leave the destination, narrow; the wide target reads the same bytes as
// UTF-16 units, so the UTF-16 forms follow.
void PathSeeds() {
  const char* const FORMS[] = {
      "..\\x.exe",    "a\\..\\..\\b", "C:..\\x",     "\\\\server\\share\\x",
      "\\\\?\\C:\\x", "\\??\\C:\\x",  "/etc/passwd", "a/../../b",
      "x\\..",        "C:\\",         "\x81\\..\\x", ".\\.\\..\\.\\y"};
  int N = 0;
  for (const char* Form : FORMS) {
    const std::string Text = Form;
    Seed("safe_path", "narrow-" + std::to_string(N), Bytes(Text.begin(), Text.end()));
    Bytes Wide;
    // Each byte becomes a 16-bit unit with a zero high byte. That is right for the ASCII forms,
    // and the byte 0x81 becomes the unit 0x0081.
    for (const char C : Text) {
      Wide.push_back(uint8_t(C));
      Wide.push_back(0);
    }
    // N advances only here, after both files of a form are written, so narrow-3 and wide-3 hold
    // the same path. A form inserted in the middle of the list would renumber those after it.
    Seed("safe_path", "wide-" + std::to_string(N++), Wide);
  }
}

} // namespace

int main(int Argc, char** Argv) {
  if (Argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds OUT\n");
    return 2;
  }
  OutDir = Argv[1];
  // The groups share only OutDir and Written and create their own generators and encoders, so
  // their order does not affect the files.
  StreamSeeds();
  FilterSeeds();
  RoundTripSeeds();
  ArchiveSeeds();
  SubBlockSeeds();
  ScriptSeeds();
  MessageSeeds();
  PathSeeds();
  std::printf("make_seeds: %d seeds in %s\n", Written, OutDir.string().c_str());
  return 0;
}
