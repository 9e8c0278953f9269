#pragma once
// Turns parsed LZ tokens into the coded stream: the symbol kinds the decoder reads (literals,
// the last match again, repeated distances, short and long matches with the low-distance
// repeat), Huffman tables per block, and block headers in whichever of the two length forms
// (new lengths, or changes to the previous ones) is shorter.
//
// LzCoderState mirrors the decoder's state between symbols, blocks and solid entries.

#include "pack/bit_output.h"
#include "unpack/codec_tables.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A parsed token: a literal (Length 0, the byte in Distance) or a match.
struct LzToken {
  uint32_t Length;
  uint32_t Distance;
};
// A token with this length is a filter record (main symbol 257); Distance indexes the records.
inline constexpr uint32_t LZ_FILTER_TOKEN = 0xFFFFFFFFu;

// A filter record for the decoder's filter layer: the first byte's flags (its low three bits,
// the length code, are set by the writer) and the record's bytes after the length fields. Its
// fields are relative to the window position where it is read, which is where the token stands.
struct LzFilterRecord {
  uint8_t Flags = 0;
  std::vector<uint8_t> Body;
};

struct LzCoderState {
  uint32_t DistHistory[DIST_HISTORY_SIZE] = {};
  uint32_t LastMatchDist = 0;
  uint32_t LastMatchLength = 0;
  uint32_t LastLowDist = 0;
  // The lengths of the tables in force (the decoder's OldLengths).
  uint8_t Lengths[TABLE_LENGTHS_TOTAL] = {};
  uint32_t Codes[TABLE_LENGTHS_TOTAL] = {};
  // The decoder may continue with these tables without a block header.
  bool TablesValid = false;
};

// How one token is coded, the same rule on both sides of the parser.
enum class MatchKind : uint8_t { REPEAT_LAST, REPEAT_DIST, SHORT, LONG, INVALID };
[[nodiscard]] MatchKind ClassifyMatch(const LzCoderState& State, uint32_t Length, uint32_t Distance,
                                      uint32_t* RepIndex);
// Applies a match to the distance history as the decoder does.
void ApplyMatch(LzCoderState& State, MatchKind Kind, uint32_t RepIndex, uint32_t Length,
                uint32_t Distance);

// The distance slot of a distance minus one.
[[nodiscard]] uint32_t DistanceSlot(uint32_t DistanceMinusOne);
// The length slot of a length value (0 to 255).
[[nodiscard]] uint32_t LengthSlot(uint32_t Value);

// Symbol statistics of some tokens, for table building and for block decisions.
struct LzBlockStats {
  uint32_t Freqs[TABLE_LENGTHS_TOTAL] = {};
  uint64_t ExtraBits = 0;
  void Add(const LzBlockStats& Other);
};

// What a writer has written, for tests and tuning.
struct LzWriterCounters {
  LzBlockStats Symbols;
  uint64_t Headers = 0;
  uint64_t HeadersKeepingLengths = 0;
  // Entries whose first block went on with the tables in force, without a header.
  uint64_t ContinuedEntries = 0;
};

class LzBlockWriter {
public:
  LzBlockWriter(BitWriter& Out, LzWriterCounters* Counts = nullptr) : Bits(Out), Counters(Counts) {}

  // Codes the tokens of one block, starting from State and leaving the state after them. When
  // StartsEntry is set the block is the first of an entry: it continues the tables in force
  // without a header when that is cheaper (State.TablesValid), else writes a header; otherwise
  // it ends the previous block with a new-block code first.
  void WriteBlock(LzCoderState& State, const LzToken* Tokens, size_t Count, bool StartsEntry);
  // Ends the entry; the tables stay valid for a solid continuation.
  void EndEntry(LzCoderState& State);

  // The records that filter tokens index (null: there are none).
  void SetFilterRecords(const std::vector<LzFilterRecord>* Records) { FilterRecords = Records; }

  // Statistics of the tokens from State, without writing (State is not changed).
  static void Measure(const LzCoderState& State, const LzToken* Tokens, size_t Count,
                      LzBlockStats& Stats, const std::vector<LzFilterRecord>* Records = nullptr);
  // Estimated bits of a block with its own tables, header included.
  static uint64_t EstimateBlockBits(const LzBlockStats& Stats);

private:
  BitWriter& Bits;
  LzWriterCounters* Counters;
  const std::vector<LzFilterRecord>* FilterRecords = nullptr;
};

// Code lengths of the four tables from their frequencies (256 always gets a code).
void BuildTableLengths(const uint32_t* Freqs, uint8_t* Lengths);
