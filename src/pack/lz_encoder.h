#pragma once
// The LZ encoder of methods 0x31-0x35 (unpack version 29): writes the stream the Unpacker
// reads, over its 4 MB window, with Huffman tables per block.
//
// Levels 1 and 2 parse lazily over short hash chains; 3 (the default) to 5 use the price-based
// optimal parser, 3 over longer chains, 4 and 5 over binary trees; 5 parses thoroughly (see
// LzParseSettings) and three times, with prices refined by each parse. Below level 5 the
// encoder also weighs the decoder's time: matches and new tables must save more bits.
//
// One LzEncoder serves a run of entries: an entry encoded with Solid set continues the window,
// distances and tables of the previous one, as the decoder does for an entry with the solid
// flag.
//
// With filters on, each entry's first bytes choose a standard filter (ChooseFilter); the
// entry is compressed in its stored form, each filtered block announced by its record just
// before the block's first symbol.

#include "pack/entry_encoder.h"
#include "pack/forward_filters.h"
#include "pack/lz_block_writer.h"
#include "pack/lz_parser.h"
#include "pack/match_finder.h"

#include <cstdint>
#include <memory>
#include <vector>

inline constexpr int LZ_MIN_LEVEL = 1;
inline constexpr int LZ_MAX_LEVEL = 5;
inline constexpr int LZ_DEFAULT_LEVEL = 3;

// A filter record placed in an entry: written where the decoder has produced exactly Offset
// bytes of the entry (0 to its size), so its start field counts from there.
struct LzPlacedFilterRecord {
  uint64_t Offset = 0;
  LzFilterRecord Record;
};

// 2048 bits (256 bytes): about 5% faster decoding for 0.3% more size on the benchmark corpus.
inline constexpr uint32_t LZ_DEFAULT_MIN_SPLIT_SAVING = 2048;

// 4 bits: a match takes the decoder several times as long as a literal, so one that saves
// less than that is left out. About 10% faster decoding for 1% more size on the benchmark
// corpus.
inline constexpr uint32_t LZ_DEFAULT_MATCH_SURCHARGE = 64;

struct LzLevelSettings {
  uint32_t MaxChain;
  LzParseSettings Parse;
  // Binary-tree match finding (MaxChain then bounds the nodes one search visits).
  bool Tree = false;
  // A piece starts a new block only when that saves more than this many bits: every block
  // makes the decoder build its tables again, which costs more time than a few bytes save.
  uint32_t MinSplitSaving = LZ_DEFAULT_MIN_SPLIT_SAVING;
  // Added to each match's price (LzPrices::MatchSurcharge), in 1/16 bits.
  uint32_t MatchSurcharge = LZ_DEFAULT_MATCH_SURCHARGE;
};
[[nodiscard]] LzLevelSettings LzSettingsForLevel(int Level);

// The virtual members are defined here, so that the class has no key function: code built with
// run-time type information (the tests under UBSan) then gets its type data where it uses it.
class LzEncoder : public EntryEncoder {
public:
  explicit LzEncoder(int Level = LZ_DEFAULT_LEVEL, bool UseFilters = false);

  [[nodiscard]] uint8_t Method() const override { return MethodOfLevel(Level); }
  [[nodiscard]] uint8_t UnpackVersion() const override { return LZ_UNPACK_VERSION; }
  [[nodiscard]] bool Encode(ByteSource& In, PackedOutput& Out, bool Solid) override {
    return EncodeEntry(In, Out, Solid);
  }
  // The packed stream of one entry held in memory.
  [[nodiscard]] std::vector<uint8_t> EncodeBytes(const uint8_t* Data, size_t Size, bool Solid);
  // Filter records for the next entry only, in increasing order of Offset. No match of that
  // entry spans an Offset. Only without UseFilters, which places records itself.
  void QueueFilterRecords(std::vector<LzPlacedFilterRecord> Records);
  // The filter the last entry was given (FILTER_NONE without UseFilters).
  [[nodiscard]] StandardFilter LastFilter() const { return LastChoice.Filter; }
  // Everything written since construction.
  [[nodiscard]] const LzWriterCounters& Counters() const { return WriterCounts; }

private:
  static constexpr uint8_t LZ_UNPACK_VERSION = 29;
  [[nodiscard]] static uint8_t MethodOfLevel(int Level);
  [[nodiscard]] bool EncodeEntry(ByteSource& In, PackedOutput& Out, bool Solid);
  void StartStream();
  // Parses History[Begin..End) into tokens and queues them for blocks.
  void ParseSegment(uint32_t Begin, uint32_t End, LzBlockWriter& Writer);
  // Queues the filter tokens placed at the entry offset reached so far.
  void QueueRecordTokens();
  void FlushPending(LzBlockWriter& Writer);
  // Appends a record from the filter layer at Offset of the entry.
  void PlaceRecord(size_t Offset, const std::vector<uint8_t>& Bytes);
  void DropOldHistory(size_t Incoming);

  int Level;
  LzLevelSettings Settings;
  // The stream's last WINDOW_SIZE bytes at least, then the entry being encoded.
  std::vector<uint8_t> History;
  std::unique_ptr<MatchFinder> Finder;
  std::unique_ptr<LzParser> Parser;
  // The decoder's state after the written blocks, and after the parsed tokens.
  LzCoderState Written;
  LzCoderState Parsed;
  LzPrices Prices;
  bool StreamStarted = false;

  // Tokens parsed but not yet written, and their statistics.
  std::vector<LzToken> Pending;
  LzBlockStats PendingStats;
  bool EntryStarted = false;
  LzWriterCounters WriterCounts;

  // The entry's filter records, the next one to place, and the entry bytes parsed so far.
  std::vector<LzPlacedFilterRecord> Placed;
  std::vector<LzFilterRecord> Records;
  size_t NextRecord = 0;
  uint64_t EntryParsed = 0;

  bool UseFilters;
  // The decoder's filter definitions, kept across solid entries.
  FilterRecordWriter RecordWriter;
  FilterChoice LastChoice;
};
