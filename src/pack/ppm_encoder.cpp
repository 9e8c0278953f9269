#include "pack/ppm_encoder.h"

#include "base/heap.h"
#include "ppm/model_encode.h"
#include "unpack/codec_tables.h"

#include <algorithm>
#include <cassert>
#include <cstring>

int PpmExpressibleOrder(int Order) {
  Order = std::clamp(Order, 2, PPM_MAX_ORDER);
  if (Order <= 16) return Order;
  return 16 + (Order - 16) / 3 * 3;
}

uint8_t PpmOrderField(int Order) {
  assert(PpmExpressibleOrder(Order) == Order);
  const int Field = Order <= 16 ? Order - 1 : (Order - 16) / 3 + 15;
  assert(PpmOrderFromField(uint32_t(Field)) == Order);
  return uint8_t(Field);
}

bool PpmEncoder::StartBlock(std::vector<uint8_t>& Out, const PpmModelSettings* NewModel,
                            uint8_t NewEscapeChar) {
  uint8_t Flags = PPM_HEADER_PPM;
  int Order = 0;
  uint8_t MemoryByte = 0;
  if (NewModel != nullptr) {
    Order = PpmExpressibleOrder(NewModel->MaxOrder);
    const uint32_t Megabytes = std::clamp<uint32_t>(NewModel->MemoryMb, 1, 256);
    MemoryByte = uint8_t(Megabytes - 1);
    if (!Model.ReserveMemory(PpmModelMemorySize(MemoryByte))) return false;
    Flags |= PPM_HEADER_NEW_MODEL | PpmOrderField(Order);
  } else {
    assert(Model.HasContext());
  }
  if (NewEscapeChar != EscapeChar) Flags |= PPM_HEADER_ESCAPE;

  Out.push_back(Flags);
  if (NewModel != nullptr) Out.push_back(MemoryByte);
  if (NewEscapeChar != EscapeChar) Out.push_back(NewEscapeChar);
  EscapeChar = NewEscapeChar;
  Coder.Init(Out);
  if (NewModel != nullptr) Model.StartModel(Order);
  return true;
}

void PpmEncoder::EncodeValue(uint32_t Value) {
  Model.EncodeSymbol(Coder, int(Value));
}

void PpmEncoder::EncodeLongMatch(uint32_t Length, uint32_t Distance) {
  assert(Length >= PPM_LONG_MATCH_MIN_LENGTH && Length <= PPM_LONG_MATCH_MAX_LENGTH);
  assert(Distance >= PPM_LONG_MATCH_MIN_DISTANCE && Distance <= WINDOW_SIZE);
  const uint32_t Coded = Distance - PPM_LONG_MATCH_MIN_DISTANCE;
  EncodeValue(uint32_t(EscapeChar));
  EncodeValue(PPM_ESCAPE_LONG_MATCH);
  EncodeValue((Coded >> 16) & 0xFF);
  EncodeValue((Coded >> 8) & 0xFF);
  EncodeValue(Coded & 0xFF);
  EncodeValue(Length - PPM_LONG_MATCH_MIN_LENGTH);
}

void PpmEncoder::EncodeRun(uint32_t Length) {
  assert(Length >= PPM_RUN_MIN_LENGTH && Length <= PPM_RUN_MAX_LENGTH);
  EncodeValue(uint32_t(EscapeChar));
  EncodeValue(PPM_ESCAPE_RUN);
  EncodeValue(Length - PPM_RUN_MIN_LENGTH);
}

void PpmEncoder::EncodeFilterRecord(std::span<const uint8_t> Record) {
  EncodeValue(uint32_t(EscapeChar));
  EncodeValue(PPM_ESCAPE_FILTER);
  for (const uint8_t Byte : Record)
    EncodeValue(Byte);
}

void PpmEncoder::EndWith(PpmEscapeCode Code) {
  EncodeValue(uint32_t(EscapeChar));
  EncodeValue(Code);
  Coder.Flush();
}

// ---- PpmEntryEncoder ----

// Measured at order 8 with 64 MB (bench/micro/ppm_bench.cpp corpus, licence texts and
// executables): shorter long matches cost more than they save, because the model neither learns
// the matched bytes nor keeps its context across them; runs barely matter.
PpmEntrySettings DefaultPpmEntrySettings() {
  PpmEntrySettings Settings;
  Settings.MinLongMatch = 72;
  Settings.MinRun = 32;
  return Settings;
}

// Finds runs and long matches in the history the decoder's window holds. Positions are counted
// from the start of the history (the first entry of a solid run). Candidates share a hashed
// prefix of HASH_BYTES bytes; a chain links each position to the previous one with its hash.
class PpmEntryEncoder::MatchFinder {
public:
  // The tables' pages are zero until written, so a small entry costs only those it reaches.
  MatchFinder()
      : Heads(static_cast<uint64_t*>(AllocateLargeZeroed(TABLE_SIZE * sizeof(uint64_t)))),
        Chain(static_cast<uint32_t*>(AllocateLargeZeroed(WINDOW_SIZE * sizeof(uint32_t)))) {}
  ~MatchFinder() {
    FreeLarge(Heads, TABLE_SIZE * sizeof(uint64_t));
    FreeLarge(Chain, WINDOW_SIZE * sizeof(uint32_t));
  }
  MatchFinder(const MatchFinder&) = delete;
  MatchFinder& operator=(const MatchFinder&) = delete;
  [[nodiscard]] bool HasTables() const { return Heads != nullptr && Chain != nullptr; }

  // Positions go on counting from entry to entry: every one stored before lies below the new
  // Base, where a search stops, so the large table needs no clearing.
  void Reset() {
    Base += Data.size();
    Data.clear();
    Pos = 0;
  }
  void Append(const uint8_t* Bytes, size_t Size) {
    // Keep one window of history before the current position.
    if (Pos > 2 * size_t(WINDOW_SIZE)) {
      const size_t Drop = Pos - WINDOW_SIZE;
      Data.erase(Data.begin(), Data.begin() + ptrdiff_t(Drop));
      Base += Drop;
      Pos -= Drop;
    }
    Data.insert(Data.end(), Bytes, Bytes + Size);
  }
  [[nodiscard]] size_t Left() const { return Data.size() - Pos; }
  [[nodiscard]] uint8_t Current() const { return Data[Pos]; }

  // The number of bytes from the current one that repeat the byte before, up to Limit.
  [[nodiscard]] uint32_t RunLength(uint32_t Limit) const {
    if (Pos == 0) return 0;
    const uint8_t Previous = Data[Pos - 1];
    const size_t End = Pos + std::min<size_t>(Limit, Left());
    size_t At = Pos;
    while (At < End && Data[At] == Previous)
      At++;
    return uint32_t(At - Pos);
  }
  // The longest match at the current position, up to Limit bytes, among the candidates with
  // the same hash, when it has at least Shortest bytes (else 0); Distance is set when it is not
  // 0. A candidate whose byte at the length it would have to pass differs is passed over
  // without a comparison: most candidates of long repeated text are.
  [[nodiscard]] uint32_t MatchLength(uint32_t Limit, uint32_t Shortest, uint32_t& Distance) const {
    if (Left() < HASH_BYTES || Shortest == 0) return 0;
    const uint64_t Here = Base + Pos;
    const uint8_t* const A = Data.data() + Pos;
    const size_t End = std::min<size_t>(Limit, Left());
    if (End < Shortest) return 0;
    uint32_t Best = 0;
    uint64_t Candidate = Heads[HashAt(Pos)];
    for (int Tries = 0; Tries < MAX_CHAIN && Candidate != 0; Tries++) {
      const uint64_t From = Candidate - 1;
      if (From < Base || Here - From > WINDOW_SIZE) break;
      const uint8_t* const B = Data.data() + (From - Base);
      const size_t Probe = std::max<size_t>(Best + 1, Shortest) - 1;
      if (Here - From >= PPM_LONG_MATCH_MIN_DISTANCE && A[Probe] == B[Probe]) {
        size_t Length = 0;
        while (Length < End && A[Length] == B[Length])
          Length++;
        if (Length > Best) {
          Best = uint32_t(Length);
          Distance = uint32_t(Here - From);
          if (Length == End) break;
        }
      }
      const uint32_t Back = Chain[From % WINDOW_SIZE];
      Candidate = Back == 0 || Back > From ? 0 : Candidate - Back;
    }
    return Best >= Shortest ? Best : 0;
  }
  // Moves past Count bytes, remembering their positions.
  void Skip(size_t Count) {
    for (; Count != 0; Count--, Pos++) {
      if (Left() < HASH_BYTES) continue;
      const uint64_t Here = Base + Pos;
      uint64_t& Head = Heads[HashAt(Pos)];
      Chain[Here % WINDOW_SIZE] =
          Head != 0 && Here - (Head - 1) < WINDOW_SIZE ? uint32_t(Here - (Head - 1)) : 0;
      Head = Here + 1;
    }
  }

private:
  // Matches worth an escape are long, so a long shared prefix keeps the chains short.
  static constexpr size_t HASH_BYTES = 16;
  // One head per window position: fewer heads fill the chains with other hashes, whose
  // candidates cost a cache miss each. 16 candidates find nearly every match worth an escape
  // (64 gave the corpus 0.01 % less), at half the time on text with many repeats.
  static constexpr int TABLE_BITS = 22;
  static constexpr size_t TABLE_SIZE = size_t(1) << TABLE_BITS;
  static constexpr int MAX_CHAIN = 16;

  size_t HashAt(size_t At) const {
    uint64_t First, Second;
    std::memcpy(&First, Data.data() + At, 8);
    std::memcpy(&Second, Data.data() + At + 8, 8);
    const uint64_t Mixed = (First * 0x9E3779B97F4A7C15ull) ^ (Second * 0xC2B2AE3D27D4EB4Full);
    return size_t(Mixed >> (64 - TABLE_BITS));
  }

  std::vector<uint8_t> Data;
  uint64_t Base = 0;
  size_t Pos = 0;
  uint64_t* Heads; // position + 1 of the last occurrence of a hash; 0 = none
  uint32_t* Chain; // per position modulo the window: distance to the previous one
};

PpmEntryEncoder::PpmEntryEncoder(const PpmEntrySettings& EntrySettings)
    : Settings(EntrySettings), Matches(std::make_unique<MatchFinder>()) {}

PpmEntryEncoder::~PpmEntryEncoder() = default;

namespace {

// The least frequent byte value of a sample, preferring Current on a tie: the escape character
// costs an extra value wherever the byte itself occurs.
uint8_t ChooseEscapeChar(std::span<const uint8_t> Sample, int Current) {
  uint64_t Counts[256] = {};
  for (const uint8_t Byte : Sample)
    Counts[Byte]++;
  int Best = Current;
  for (int Value = 0; Value < 256; Value++)
    if (Counts[Value] < Counts[Best]) Best = Value;
  return uint8_t(Best);
}

} // namespace

bool PpmEntryEncoder::BeginEntry(std::span<const uint8_t> Sample, bool Solid,
                                 std::vector<uint8_t>& Out) {
  if (!Matches->HasTables()) return false;
  if (!Solid) {
    Encoder.ResetEscapeChar();
    Matches->Reset();
  }
  EntryPos = 0;
  const uint8_t Escape = ChooseEscapeChar(Sample, Encoder.CurrentEscapeChar());
  const bool NewModel = !Solid || !Encoder.HasModel();
  return Encoder.StartBlock(Out, NewModel ? &Settings.Model : nullptr, Escape);
}

void PpmEntryEncoder::QueueFilterRecords(std::vector<FilteredEntry::Record> Placed) {
  Records = std::move(Placed);
}

void PpmEntryEncoder::WriteRecordsDue() {
  while (NextRecord < Records.size() && Records[NextRecord].Position <= EntryPos)
    Encoder.EncodeFilterRecord(Records[NextRecord++].Bytes);
}

void PpmEntryEncoder::EncodeChunk(std::span<const uint8_t> Chunk, bool Last) {
  Matches->Append(Chunk.data(), Chunk.size());
  // Leave the longest match's worth of bytes for the next chunk, unless this is the last one.
  const size_t Keep = Last ? 0 : PPM_LONG_MATCH_MAX_LENGTH;
  while (Matches->Left() > Keep) {
    WriteRecordsDue();
    // No run or match reaches past the next record.
    uint32_t Limit = PPM_LONG_MATCH_MAX_LENGTH;
    if (NextRecord < Records.size())
      Limit = uint32_t(std::min<uint64_t>(Limit, Records[NextRecord].Position - EntryPos));
    if (Settings.MinRun != 0) {
      const uint32_t Run = Matches->RunLength(std::min(Limit, PPM_RUN_MAX_LENGTH));
      if (Run >= Settings.MinRun) {
        Encoder.EncodeRun(Run);
        Skip(Run);
        continue;
      }
    }
    // The model does not see the bytes of a match, and the byte after it is coded in the context
    // before it, so only long matches pay.
    if (Settings.MinLongMatch != 0) {
      uint32_t Distance = 0;
      const uint32_t Length = Matches->MatchLength(
          Limit, std::max<uint32_t>(Settings.MinLongMatch, PPM_LONG_MATCH_MIN_LENGTH), Distance);
      if (Length != 0) {
        Encoder.EncodeLongMatch(Length, Distance);
        Skip(Length);
        continue;
      }
    }
    Encoder.EncodeLiteral(Matches->Current());
    Skip(1);
  }
}

void PpmEntryEncoder::Skip(uint32_t Count) {
  Matches->Skip(Count);
  EntryPos += Count;
}

void PpmEntryEncoder::EndEntry() {
  WriteRecordsDue();
  Records.clear();
  NextRecord = 0;
  Encoder.EndEntry();
}

bool PpmEntryEncoder::EncodeBuffer(std::span<const uint8_t> Data, bool Solid,
                                   std::vector<uint8_t>& Out) {
  if (!BeginEntry(Data, Solid, Out)) return false;
  for (size_t At = 0; At < Data.size(); At += CHUNK_SIZE) {
    const size_t Size = std::min(CHUNK_SIZE, Data.size() - At);
    EncodeChunk(Data.subspan(At, Size), At + Size == Data.size());
  }
  EndEntry();
  return !Encoder.HasFailed();
}

bool PpmEntryEncoder::Encode(ByteSource& In, PackedOutput& Out, bool Solid) {
  std::vector<uint8_t> Chunk(CHUNK_SIZE);
  std::vector<uint8_t> Next(CHUNK_SIZE);
  const auto Fill = [&In](std::vector<uint8_t>& Buffer) -> int64_t {
    size_t Have = 0;
    while (Have < Buffer.size()) {
      const int64_t Got = In.Read(Buffer.data() + Have, Buffer.size() - Have);
      if (Got < 0) return -1;
      if (Got == 0) break;
      Have += size_t(Got);
    }
    return int64_t(Have);
  };

  int64_t Size = Fill(Chunk);
  if (Size < 0) return false;
  std::vector<uint8_t> Packed;
  // The escape character is chosen from the first chunk.
  if (!BeginEntry(std::span(Chunk.data(), size_t(Size)), Solid, Packed)) return false;
  for (;;) {
    const int64_t NextSize = Size == int64_t(CHUNK_SIZE) ? Fill(Next) : 0;
    if (NextSize < 0) return false;
    EncodeChunk(std::span(Chunk.data(), size_t(Size)), NextSize == 0);
    if (NextSize == 0) break;
    if (!Out.WritePacked(Packed.data(), Packed.size())) return false;
    Packed.clear();
    Chunk.swap(Next);
    Size = NextSize;
  }
  EndEntry();
  return !Encoder.HasFailed() && Out.WritePacked(Packed.data(), Packed.size());
}
