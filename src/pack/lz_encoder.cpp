/*
 * Turns an entry into a packed stream: input is read a segment at a time, optionally filtered,
 * appended to History, parsed piece by piece into Pending tokens and written out as blocks. Two
 * decoder states run side by side: Parsed moves with the tokens, Written with the blocks, and the
 * next solid entry resumes from Written. Filter records travel beside the tokens by their entry
 * offset, and pieces are cut so that a record falls between two symbols. Dropping old history
 * moves all indices, so the finder is shifted with it before new data is appended.
 */
#include "pack/lz_encoder.h"

#include "archive/block_format.h"

#include <algorithm>

namespace {

// Input is read and parsed in segments; the history keeps the window before them.
constexpr size_t SEGMENT_SIZE = 8u << 20;
// With the 4 MB window this is 20 MB. Full segments fill the history to 8 and 16 MB, and the third
// first cuts it back to 4 MB, so the costly move happens about once in two segments.
constexpr size_t HISTORY_LIMIT = WINDOW_SIZE + 2 * SEGMENT_SIZE;
// Each piece is parsed with prices from the statistics of the piece before it, and becomes a
// block of its own or joins the pending one, whichever the estimate says is smaller.
constexpr uint32_t PIECE_SIZE = 64u << 10;
constexpr size_t MAX_BLOCK_TOKENS = 1u << 20;

class VectorOutput final : public PackedOutput {
public:
  [[nodiscard]] bool WritePacked(const uint8_t* Data, size_t Size) override {
    Bytes.insert(Bytes.end(), Data, Data + Size);
    return true;
  }
  std::vector<uint8_t> Bytes;
};

} // namespace

LzLevelSettings LzSettingsForLevel(int Level) {
  switch (std::clamp(Level, LZ_MIN_LEVEL, LZ_MAX_LEVEL)) {
  // The levels below 4 pass quickly over data that does not compress.
  case 1:
    // Neither Optimal nor Lazy is set: a profitable match is taken without a look at the next
    // position.
    return {4, {false, false, 32, 1, false, true}};
  case 2:
    return {16, {false, true, 64, 1, false, true}};
  case 3:
    return {24, {true, true, 64, 1, false, true}};
  case 4:
    return {48, {true, true, 128}, true};
  default:
    // The best level splits wherever it saves anything, and prices matches by their bits alone.
    return {128, {true, true, MATCH_MAX_LENGTH, 3, true}, true, 0, 0};
  }
}

LzEncoder::LzEncoder(int EncoderLevel, bool Filters)
    : Level(std::clamp(EncoderLevel, LZ_MIN_LEVEL, LZ_MAX_LEVEL)),
      Settings(LzSettingsForLevel(Level)), UseFilters(Filters) {}

uint8_t LzEncoder::MethodOfLevel(int EncoderLevel) {
  static_assert(LZ_UNPACK_VERSION == UNPACK_VERSION_29);
  return static_cast<uint8_t>(METHOD_STORED + EncoderLevel);
}

void LzEncoder::StartStream() {
  History.clear();
  // Parser refers to the Finder object, so a later stream resets that object instead of replacing
  // it.
  if (!Finder) {
    Finder =
        std::make_unique<MatchFinder>(Settings.MaxChain, Settings.Parse.NiceLength, Settings.Tree);
    Parser = std::make_unique<LzParser>(*Finder, Settings.Parse);
  } else {
    Finder->Reset();
  }
  Written = LzCoderState();
  // Must precede SetDefaults, which adds the surcharge into the prices it fills in.
  Prices.MatchSurcharge = Settings.MatchSurcharge;
  Prices.SetDefaults();
  StreamStarted = true;
}

void LzEncoder::DropOldHistory(size_t Incoming) {
  // At or below one window there is nothing to drop, however much data is coming.
  if (History.size() + Incoming <= HISTORY_LIMIT || History.size() <= WINDOW_SIZE) return;
  const size_t Delta = History.size() - WINDOW_SIZE;
  History.erase(History.begin(), History.begin() + static_cast<std::ptrdiff_t>(Delta));
  Finder->Shift(static_cast<uint32_t>(Delta));
}

void LzEncoder::FlushPending(LzBlockWriter& Writer) {
  // The last argument is true just for the first block of an entry.
  Writer.WriteBlock(Written, Pending.data(), Pending.size(), !EntryStarted);
  EntryStarted = true;
  Pending.clear();
  PendingStats = LzBlockStats();
}

void LzEncoder::QueueFilterRecords(std::vector<LzPlacedFilterRecord> Queued) {
  Placed = std::move(Queued);
}

void LzEncoder::PlaceRecord(size_t Offset, const std::vector<uint8_t>& Bytes) {
  // The block writer codes the length fields itself: keep the flags and the body.
  const uint32_t LengthCode = Bytes[0] & 7u;
  // A first byte of 0x87 has length code 7: two length bytes follow, the body starts at index 3,
  // and the flags kept are 0x80.
  const size_t BodyAt = 1 + (LengthCode == 6 ? 1 : LengthCode == 7 ? 2 : 0);
  LzFilterRecord Record;
  Record.Flags = uint8_t(Bytes[0] & 0xF8);
  Record.Body.assign(Bytes.begin() + static_cast<std::ptrdiff_t>(BodyAt), Bytes.end());
  // Records and Placed keep the same indices, because a filter token names its record by index.
  Records.push_back(Record);
  Placed.push_back({Offset, std::move(Record)});
}

void LzEncoder::QueueRecordTokens() {
  while (NextRecord < Placed.size() && Placed[NextRecord].Offset <= EntryParsed) {
    Pending.push_back({LZ_FILTER_TOKEN, static_cast<uint32_t>(NextRecord)});
    ++NextRecord;
  }
}

void LzEncoder::ParseSegment(uint32_t Begin, uint32_t End, LzBlockWriter& Writer) {
  std::vector<LzToken> Piece;
  for (uint32_t At = Begin; At < End;) {
    QueueRecordTokens();
    uint32_t PieceEnd = std::min<uint32_t>(End, At + PIECE_SIZE);
    // No match may span a record, so the piece stops at its offset: with EntryParsed 5000 and the
    // next Offset 6000, it is at most 1000 bytes. Offsets already reached were queued above, so
    // the piece is never empty.
    if (NextRecord < Placed.size())
      PieceEnd = static_cast<uint32_t>(
          std::min<uint64_t>(PieceEnd, At + (Placed[NextRecord].Offset - EntryParsed)));
    Piece.clear();
    // Measure needs the state before the piece, and Parse advances Parsed.
    const LzCoderState Before = Parsed;
    Parser->Parse(History.data(), At, PieceEnd, End, Prices, Parsed, Piece);
    LzBlockStats Stats;
    LzBlockWriter::Measure(Before, Piece.data(), Piece.size(), Stats);
    Prices.FromStats(Stats);

    if (!Pending.empty()) {
      LzBlockStats Joined = PendingStats;
      Joined.Add(Stats);
      const uint64_t Apart =
          LzBlockWriter::EstimateBlockBits(PendingStats) + LzBlockWriter::EstimateBlockBits(Stats);
      // With MinSplitSaving 2048 and blocks of 10000 and 6000 bits apart, a joined estimate of
      // 18500 exceeds 18048, so the pending block is written first; at 17000 the piece joins it.
      if (LzBlockWriter::EstimateBlockBits(Joined) > Apart + Settings.MinSplitSaving ||
          Pending.size() + Piece.size() > MAX_BLOCK_TOKENS)
        FlushPending(Writer);
    }
    Pending.insert(Pending.end(), Piece.begin(), Piece.end());
    PendingStats.Add(Stats);
    // Counts entry bytes, while At is an index into History.
    EntryParsed += PieceEnd - At;
    At = PieceEnd;
  }
}

bool LzEncoder::EncodeEntry(ByteSource& In, PackedOutput& Out, bool Solid) {
  if (!Solid || !StreamStarted) {
    StartStream();
    // A non-solid entry clears the decoder's filter definitions.
    RecordWriter.Reset();
  }
  // Parsing resumes where the written blocks left the decoder.
  Parsed = Written;
  Pending.clear();
  PendingStats = LzBlockStats();
  EntryStarted = false;
  // Without filters, Placed holds what QueueFilterRecords was given for this entry and must be
  // kept.
  if (UseFilters) Placed.clear();
  Records.clear();
  for (const LzPlacedFilterRecord& P : Placed)
    Records.push_back(P.Record);
  NextRecord = 0;
  EntryParsed = 0;
  LastChoice = FilterChoice();

  BitWriter Bits;
  LzBlockWriter Writer(Bits, &WriterCounts);
  Writer.SetFilterRecords(&Records);
  std::vector<uint8_t> Segment(SEGMENT_SIZE);
  std::vector<uint8_t> Ready;
  std::unique_ptr<ForwardFilterStream> Filter;
  FilteredEntry Filtered;
  for (bool Last = false; !Last;) {
    size_t Got = 0;
    while (Got < Segment.size()) {
      const int64_t N = In.Read(Segment.data() + Got, Segment.size() - Got);
      if (N < 0) return false;
      if (N == 0) break;
      Got += static_cast<size_t>(N);
    }
    // A short segment marks the end. An entry of exactly 8 MB takes a second round with Got 0,
    // which still runs Finish.
    Last = Got < Segment.size();
    const uint8_t* Data = Segment.data();
    size_t Size = Got;
    if (UseFilters) {
      if (!Filter) {
        LastChoice = ChooseFilter(Segment.data(), Got);
        Filter = std::make_unique<ForwardFilterStream>(LastChoice, RecordWriter);
      }
      Filtered.Data.clear();
      Filtered.Records.clear();
      Filter->Put(Segment.data(), Got, Filtered);
      if (Last) Filter->Finish(Filtered);
      for (const FilteredEntry::Record& R : Filtered.Records)
        PlaceRecord(R.Position, R.Bytes);
      Data = Filtered.Data.data();
      Size = Filtered.Data.size();
    }
    if (Size == 0) continue;
    // Has to come before Begin is taken, as it moves the indices. Pending tokens hold lengths,
    // distances and byte values but no positions, so they survive it.
    DropOldHistory(Size);
    const uint32_t Begin = static_cast<uint32_t>(History.size());
    History.insert(History.end(), Data, Data + Size);
    ParseSegment(Begin, static_cast<uint32_t>(History.size()), Writer);
    Ready.clear();
    Bits.TakeFinished(Ready);
    if (!Ready.empty() && !Out.WritePacked(Ready.data(), Ready.size())) return false;
  }
  // Picks up records placed exactly at the entry's end, which the loop in ParseSegment does not
  // reach.
  QueueRecordTokens();
  NextRecord = Placed.size(); // records placed past the end are dropped
  // Runs even with nothing pending, so an empty entry also reaches WriteBlock once.
  FlushPending(Writer);
  Writer.EndEntry(Written);
  Placed.clear();
  Ready.clear();
  Bits.TakeFinished(Ready);
  return Ready.empty() || Out.WritePacked(Ready.data(), Ready.size());
}

std::vector<uint8_t> LzEncoder::EncodeBytes(const uint8_t* Data, size_t Size, bool Solid) {
  MemorySource Source(Data, Size);
  VectorOutput Out;
  // A failed entry gives an empty vector rather than partial output.
  if (!EncodeEntry(Source, Out, Solid)) Out.Bytes.clear();
  return Out.Bytes;
}
