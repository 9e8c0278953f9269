#pragma once
// The PPM side of the encoder, the mirror of unpack/ppm_decoder.h and of the Unpacker's PPM
// step.
//
// PpmEncoder writes PPM blocks: the block header, then byte values coded with the shared model
// (ppm/model.h) and the carry-less range encoder, with the escape protocol on top (the escape
// character doubled as escape + 1, long matches, runs, filter records, the switch to a new block
// header and the end of the entry). A block that follows escape 0 starts at the next byte of the
// output, so the caller can continue with an LZ block there.
//
// PpmEntryEncoder is a complete entry encoder that writes an entry as one PPM block, with long
// matches and runs where they pay and the filter records queued for it.

#include "archive/block_format.h"
#include "pack/entry_encoder.h"
#include "pack/forward_filters.h"
#include "pack/range_encoder.h"
#include "ppm/model.h"
#include "unpack/ppm_decoder.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// The settings of a block header that starts a new model.
struct PpmModelSettings {
  int MaxOrder = 6;       // 2 to 64; rounded down to what the header can express
  uint32_t MemoryMb = 16; // 1 to 256
};

// The order a header can express at or below Order (2-16, then 19, 22, ..., 64).
[[nodiscard]] int PpmExpressibleOrder(int Order);
// The order field for an expressible order.
[[nodiscard]] uint8_t PpmOrderField(int Order);

class PpmEncoder {
public:
  PpmEncoder() = default;
  PpmEncoder(const PpmEncoder&) = delete;
  PpmEncoder& operator=(const PpmEncoder&) = delete;

  // Starts a PPM block at the end of Out: writes the header and starts the range encoder. With
  // NewModel, the header asks for a new model with those settings; without it, the block
  // continues the current model (HasModel must be true). The header carries NewEscapeChar when it
  // differs from the escape character in use. False when the model memory cannot be had.
  [[nodiscard]] bool StartBlock(std::vector<uint8_t>& Out, const PpmModelSettings* NewModel,
                                uint8_t NewEscapeChar);
  // A non-solid entry resets the decoder's escape character to 2; call this at its start.
  void ResetEscapeChar() { EscapeChar = 2; }
  [[nodiscard]] int CurrentEscapeChar() const { return EscapeChar; }
  [[nodiscard]] bool HasModel() const { return Model.HasContext(); }

  void EncodeLiteral(uint8_t Byte) {
    EncodeValue(Byte);
    if (Byte == EscapeChar) EncodeValue(PPM_ESCAPE_LITERAL);
  }
  // Length PPM_LONG_MATCH_MIN_LENGTH to PPM_LONG_MATCH_MAX_LENGTH, Distance from
  // PPM_LONG_MATCH_MIN_DISTANCE to the window size.
  void EncodeLongMatch(uint32_t Length, uint32_t Distance);
  // Length PPM_RUN_MIN_LENGTH to PPM_RUN_MAX_LENGTH more copies of the previous byte.
  void EncodeRun(uint32_t Length);
  // Escape 3 and the record as the decoder reads it: the first byte, the length bytes its low
  // three bits announce, then the record's bytes.
  void EncodeFilterRecord(std::span<const uint8_t> Record);
  // Ends the block with escape 0: the next block header follows at the next byte of Out.
  void EndBlock() { EndWith(PPM_ESCAPE_NEW_BLOCK); }
  // Ends the entry with escape 2.
  void EndEntry() { EndWith(PPM_ESCAPE_END); }

  // Set when a symbol could not be coded; the output is unusable.
  [[nodiscard]] bool HasFailed() const { return Coder.HasFailed(); }
  [[nodiscard]] uint32_t RestartCount() const { return Model.RestartCount(); }

private:
  void EncodeValue(uint32_t Value);
  void EndWith(PpmEscapeCode Code);

  PpmModel Model;
  RangeEncoder Coder;
  int EscapeChar = 2;
};

// How PpmEntryEncoder codes an entry.
struct PpmEntrySettings {
  PpmModelSettings Model;
  // The shortest long match (escape 4) and run (escape 5) worth an escape; 0 turns them off.
  uint32_t MinLongMatch = 0;
  uint32_t MinRun = 0;
  uint8_t Method = METHOD_BEST; // the method byte of the entry header
};

// The measured defaults for MinLongMatch and MinRun.
[[nodiscard]] PpmEntrySettings DefaultPpmEntrySettings();

class PpmEntryEncoder final : public EntryEncoder {
public:
  explicit PpmEntryEncoder(const PpmEntrySettings& EntrySettings);
  ~PpmEntryEncoder() override;

  [[nodiscard]] uint8_t Method() const override { return Settings.Method; }
  [[nodiscard]] uint8_t UnpackVersion() const override { return 29; }
  // A solid entry continues the model, the escape character and the match history of the
  // previous entry.
  [[nodiscard]] bool Encode(ByteSource& In, PackedOutput& Out, bool Solid) override;

  // Encodes one entry from memory into Out (appended). False when the model memory (or the
  // match finder's) cannot be had or a symbol could not be coded.
  [[nodiscard]] bool EncodeBuffer(std::span<const uint8_t> Data, bool Solid,
                                  std::vector<uint8_t>& Out);
  // Filter records for the next entry only, in increasing order of Position: each is written
  // where the decoder has produced Position bytes of the entry, and no run or match spans it.
  void QueueFilterRecords(std::vector<FilteredEntry::Record> Placed);
  // Model restarts since the last new model (for tests and benchmarks).
  [[nodiscard]] uint32_t RestartCount() const { return Encoder.RestartCount(); }

private:
  class MatchFinder;
  static constexpr size_t CHUNK_SIZE = size_t(1) << 20;

  [[nodiscard]] bool BeginEntry(std::span<const uint8_t> Sample, bool Solid,
                                std::vector<uint8_t>& Out);
  void EncodeChunk(std::span<const uint8_t> Chunk, bool Last);
  void WriteRecordsDue();
  void Skip(uint32_t Count);
  void EndEntry();

  PpmEntrySettings Settings;
  PpmEncoder Encoder;
  std::unique_ptr<MatchFinder> Matches;
  uint64_t EntryPos = 0; // bytes of the entry coded so far
  std::vector<FilteredEntry::Record> Records;
  size_t NextRecord = 0;
};
