#pragma once
// The Unpacker: decodes the packed data of entries with unpack version 29 or 36 (one stream
// format) into their bytes, over a 4 MB window, and delivers them through an UnpackIo.
//
// One Unpacker serves a whole extraction run, so that a solid entry continues the window, the
// code tables and the models the previous entry left. Per entry the caller calls SetTargetSize
// and DecodeFile, then checks what was delivered (size and CRC); the decoder reports nothing
// itself: damaged data ends the entry early or produces wrong bytes.
//
// Seams for the filter layer and the PPM blocks. The main loop reaches them only through these
// members, whose bodies live in their own files:
//   unpacker_filters.cpp  ReadFilterRecord (main symbol 257), ClearFilters (non-solid reset) and
//                         FlushWindow. Without pending filters FlushWindow is
//                         WriteWindowArea(FlushedPos, WindowPos) and FlushedPos = WindowPos; the
//                         filtering form keeps that contract, delivers unfiltered bytes through
//                         WriteWindowArea (which limits them to TargetSize) and filtered blocks
//                         through Io->WriteUnpacked, adding to WrittenSize itself.
//   unpacker_ppm.cpp      StartPpmBlock (a block header with bit 7 set, called by ReadCodeTables
//                         with the reader at that header's byte, BitPos 0) and DecodePpmStep (one
//                         step of the main loop while BlockKind is BLOCK_KIND_PPM). Both read
//                         the main input through ReadPpmByte and produce through Window,
//                         WindowPos and CopyMatch; EscapeChar lives here.
// Their state (filter definitions, pending filters and the filter VM; the PPM model) is owned by
// members added below the marked lines. A false result of any hook ends the entry with the
// window flushed; until a layer is present, its hook ends the entry (UNPACK_END_FILTER or
// UNPACK_END_PPM).
//
// The main loop flushes the window when fewer than FLUSH_MARGIN bytes separate the production
// position from the first undelivered byte. The margin is one more than the longest step
// (MAX_STEP_LENGTH), so no step can reach undelivered bytes or make the window look empty.
// It also flushes once DELIVERY_INTERVAL bytes were produced since the last flush, so that a
// large entry reaches its file in parts while decoding goes on (a background writer then
// works alongside the decoder). The flush points do not change a valid stream's bytes.

#include "unpack/bit_input.h"
#include "unpack/codec_tables.h"
#include "unpack/filter_set.h"
#include "unpack/huffman_table.h"
#include "unpack/lz_fast_tables.h"
#include "unpack/lz_window.h"
#include "unpack/ppm_decoder.h"
#include "unpack/unpack_io.h"

#include <cstdint>

enum BlockKindValue : uint8_t { BLOCK_KIND_LZ = 0, BLOCK_KIND_PPM = 1 };

// Why the last DecodeFile stopped: for tests, fuzzers and debug logs, never shown to users.
enum UnpackEnd : uint8_t {
  UNPACK_END_NONE = 0,      // no entry decoded yet
  UNPACK_END_OF_ENTRY,      // the end-of-entry code
  UNPACK_END_TARGET_PASSED, // a flush left WrittenSize above TargetSize
  UNPACK_END_UNSUPPORTED,   // not unpack version 29 or 36: nothing decoded
  UNPACK_END_INPUT_FAILED,  // ReadPacked reported failure
  UNPACK_END_INPUT_OVERRUN, // the reader ran past the delivered bytes
  UNPACK_END_TABLE_REPEAT,  // a length repeat (16 or 17) with no length before it
  UNPACK_END_TABLE_OVERRUN, // the code tables ran past the delivered bytes
  UNPACK_END_FILTER,        // a filter record failed (or no filter layer is present)
  UNPACK_END_PPM,           // a PPM block failed (or no PPM layer is present)
};

inline constexpr uint32_t FLUSH_MARGIN = MAX_STEP_LENGTH + 1;
inline constexpr uint32_t DELIVERY_INTERVAL = 256 * 1024;

class Unpacker {
public:
  explicit Unpacker(UnpackIo* Io);
  ~Unpacker();
  Unpacker(const Unpacker&) = delete;
  Unpacker& operator=(const Unpacker&) = delete;

  // Allocates the window and resets every state; call once before the first entry.
  void Init();
  // The unpacked size of the next entry, from its header.
  void SetTargetSize(int64_t Size) { TargetSize = Size; }
  // Decodes one entry if UnpackVersion is 29 or 36 (otherwise delivers nothing). Solid is the
  // entry header's solid flag.
  void DecodeFile(uint32_t UnpackVersion, bool Solid);

  // Allocates the filter machine's memory now rather than at the first filter record.
  void ReserveFilterMemory();

  // The PPM model: see PpmDecoder.
  void SetPpmMemoryGate(PpmMemoryGate* Gate) { Ppm.SetMemoryGate(Gate); }
  void SwapPpmModel(PpmModel& Other) { Ppm.SwapModel(Other); }
  void FreePpmModel() { Ppm.FreeModelMemory(); }
  [[nodiscard]] bool HasPpmModel() const { return Ppm.HasModelMemory(); }

  [[nodiscard]] int64_t GetWrittenSize() const { return WrittenSize; }
  [[nodiscard]] UnpackEnd GetLastEnd() const { return LastEnd; }
  [[nodiscard]] bool AreTablesValid() const { return TablesValid; }
  [[nodiscard]] uint32_t GetDistHistory(uint32_t I) const { return DistHistory[I]; }

private:
  void ResetState(bool Solid);
  // Tops up the input buffer from the UnpackIo; false only when the stream cannot continue.
  [[nodiscard]] bool RefillInput();
  // The byte-wise read of the range decoder, on the same buffer (BitPos is not used). Past the
  // end of the allocation it reads zeros and stops advancing.
  [[nodiscard]] uint32_t ReadPpmByte();
  [[nodiscard]] bool ReadCodeTables();
  [[nodiscard]] bool ReadBlockEnd();
  // Runs the main loop; false when it must return without the final flush.
  [[nodiscard]] bool RunMainLoop();
  // Decodes LZ symbols from the current position for as long as the loop's refill and flush
  // checks would pass (at least one symbol). Returns SYMBOL_BLOCK_END or SYMBOL_FILTER when it
  // met one, else RUN_PAUSED.
  [[nodiscard]] uint32_t DecodeLzRun();
  // The symbols of DecodeLzRun, with the zone ending at PosEnd; Single: one symbol (the run
  // starts outside the zone). Wrapped: the window has been filled once, so the bytes ahead of
  // the production position are history that matches may still read.
  template <bool Wrapped, bool Single> [[nodiscard]] uint32_t DecodeLzSymbols(uint32_t PosEnd);
  void WriteWindowArea(uint32_t Start, uint32_t End);
  void WriteLimited(const uint8_t* Data, uint32_t Size);
  [[nodiscard]] bool Fail(UnpackEnd Reason) {
    LastEnd = Reason;
    return false;
  }

  // Filter layer (unpacker_filters.cpp).
  [[nodiscard]] bool ReadFilterRecord();
  // A filter record after PPM escape 3, its bytes decoded by Ppm.DecodePpmSymbol.
  [[nodiscard]] bool ReadFilterRecordPpm();
  void ClearFilters();
  void FlushWindow();
  // PPM layer (unpacker_ppm.cpp).
  [[nodiscard]] bool StartPpmBlock();
  [[nodiscard]] bool DecodePpmStep();

  static constexpr uint32_t RUN_PAUSED = 0xFFFF;

  UnpackIo* Io;
  BitReader In;
  int32_t InputEnd = 0;
  int32_t RefillMark = 0;
  // Every byte of the input buffer from here on is zero (the buffer starts cleared).
  int32_t DirtyEnd = 0;

  LzWindow Window;
  uint32_t WindowPos = 0;
  uint32_t FlushedPos = 0;
  // WindowPos at the last flush (or the entry's start).
  uint32_t DeliveryMark = 0;
  // The window has been filled once since the last non-solid reset: before that, the bytes
  // from WindowPos on were never produced, and the inner loop may write past a step's end.
  bool WindowWrapped = false;
  int64_t TargetSize = 0;
  int64_t WrittenSize = 0;

  HuffmanTable MainTable;
  HuffmanTable DistanceTable;
  HuffmanTable LowDistanceTable;
  HuffmanTable RepeatLengthTable;
  HuffmanTable BitLengthTable;
  LzFastTables Fast;
  bool TablesValid = false;
  uint8_t OldLengths[TABLE_LENGTHS_TOTAL] = {};

  uint32_t DistHistory[DIST_HISTORY_SIZE] = {};
  uint32_t LastMatchDist = 0;
  uint32_t LastMatchLength = 0;
  uint32_t LastLowDist = 0;
  int32_t LowDistRepeat = 0;
  BlockKindValue BlockKind = BLOCK_KIND_LZ;
  int32_t EscapeChar = 2;
  UnpackEnd LastEnd = UNPACK_END_NONE;

  // ---- filter layer state ----
  // The filter layer's view of the main input and of the window delivery.
  class FilterLink final : public FilterHost {
  public:
    explicit FilterLink(Unpacker& Decoder) : Owner(Decoder) {}
    [[nodiscard]] bool RefillInput() override { return Owner.RefillInput(); }
    [[nodiscard]] int32_t InputEnd() const override { return Owner.InputEnd; }
    void WriteWindowArea(uint32_t Start, uint32_t End) override {
      Owner.WriteWindowArea(Start, End);
    }
    void WriteFilteredBlock(const uint8_t* Data, uint32_t Size) override;
    [[nodiscard]] uint64_t WrittenSize() const override { return uint64_t(Owner.WrittenSize); }

  private:
    Unpacker& Owner;
  };
  FilterLink FilterAccess{*this};
  FilterSet Filters;
  // ---- PPM layer state ----
  // The range decoder's byte source: ReadPpmByte of the main input.
  class PpmInput final : public PpmByteReader {
  public:
    explicit PpmInput(Unpacker& Reader) : Owner(Reader) {}
    [[nodiscard]] uint8_t ReadPpmByte() override { return uint8_t(Owner.ReadPpmByte()); }

  private:
    Unpacker& Owner;
  };
  PpmInput PpmReader{*this};
  PpmDecoder Ppm;
};
