#pragma once
// The filter layer of the decoder: the filter records the stream interleaves with its
// symbols, the definitions they create, the filters pending on blocks of the window, and the
// flush that runs those filters and delivers their output in place of the blocks.

#include "base/dyn_array.h"
#include "unpack/bit_input.h"
#include "unpack/filter_vm.h"

#include <cstdint>

// The decoder around the filter layer: its main input and its delivery of window bytes.
class FilterHost {
public:
  // Tops up the main input; false when the stream cannot continue.
  [[nodiscard]] virtual bool RefillInput() = 0;
  // Number of valid bytes in the main input's buffer.
  [[nodiscard]] virtual int32_t InputEnd() const = 0;
  // Delivers the window bytes from Start up to End (wrapping), limited to the entry's size,
  // and counts them all in the written size.
  virtual void WriteWindowArea(uint32_t Start, uint32_t End) = 0;
  // Delivers a filtered block whole (not limited to the entry's size) and counts it.
  virtual void WriteFilteredBlock(const uint8_t* Data, uint32_t Size) = 0;
  // Bytes delivered for the current entry.
  [[nodiscard]] virtual uint64_t WrittenSize() const = 0;

protected:
  FilterHost() = default;
  FilterHost(const FilterHost&) = default;
  FilterHost& operator=(const FilterHost&) = default;
  ~FilterHost() = default;
};

// A filter definition (indexed by filter number) or a filter pending on a block.
struct FilterEntry {
  uint32_t BlockStart = 0;  // window position of the block's first byte (pending filters)
  uint32_t BlockLength = 0; // (pending filters)
  // Uses of a definition after its first; a pending filter keeps the value of its record.
  uint32_t ExecCount = 0;
  bool SkipNextFlush = false; // the next flush passes this pending filter by
  FilterProgram Program;
};

// Record lengths: bits 0-2 of the first byte give 1-6 bytes directly, 7 and 8 say that the
// length follows in 8 (plus 7) or 16 bits.
inline constexpr uint8_t FILTER_RECORD_NUMBER = 0x80;    // a filter number follows
inline constexpr uint8_t FILTER_RECORD_START_258 = 0x40; // add 258 to the block start
inline constexpr uint8_t FILTER_RECORD_LENGTH = 0x20;    // a block length follows
inline constexpr uint8_t FILTER_RECORD_REGISTERS = 0x10; // a mask of initial registers follows
inline constexpr uint8_t FILTER_RECORD_GLOBALS = 0x08;   // extra global data follows
inline constexpr uint8_t FILTER_RECORD_SIZE_MASK = 0x07;
// Bytecode and extra global data are shorter than this.
inline constexpr uint32_t FILTER_DATA_LIMIT = 0x10000;

class FilterSet {
public:
  FilterSet() = default;
  ~FilterSet() { ClearFilters(); }
  FilterSet(const FilterSet&) = delete;
  FilterSet& operator=(const FilterSet&) = delete;

  // Reads a record from the main input after main symbol 257 and adds it. WindowPos and
  // FlushedPos are the decoder's. False ends the entry.
  [[nodiscard]] bool ReadFilterRecord(BitReader& In, FilterHost& Host, uint32_t WindowPos,
                                      uint32_t FlushedPos);

  // The same after PPM escape 3: NextSymbol() returns the next decoded byte, or a negative
  // value when the PPM stream fails.
  template <typename NextSymbolFn>
  [[nodiscard]] bool ReadFilterRecordPpm(NextSymbolFn&& NextSymbol, uint32_t WindowPos,
                                         uint32_t FlushedPos);

  // Defines or reuses a filter from a record of Length bytes after its First byte and queues a
  // pending filter. False for a damaged record, which queues nothing.
  [[nodiscard]] bool AddFilter(uint8_t First, const uint8_t* Bytes, uint32_t Length,
                               uint32_t WindowPos, uint32_t FlushedPos);

  // Frees every definition and pending filter and forgets the block lengths.
  void ClearFilters();
  // The filter machine's memory, which the first filter record would allocate.
  void ReserveVmMemory() { Vm.AllocateVmMemory(); }

  // Delivers the window from FlushedPos up to WindowPos, running the pending filters whose
  // blocks are complete and delivering their output instead. A block that is not complete
  // stops the flush at its start. Updates FlushedPos.
  void FlushWindow(const uint8_t* Window, uint32_t WindowPos, uint32_t& FlushedPos,
                   FilterHost& Host);

  [[nodiscard]] bool HasPendingFilters() const;

  // The state, for the decoder's tests.
  [[nodiscard]] uint32_t DefinitionCount() const { return uint32_t(Definitions.Size()); }
  [[nodiscard]] const FilterEntry& Definition(uint32_t Number) const {
    return *Definitions[Number];
  }
  [[nodiscard]] uint32_t PendingSlotCount() const { return uint32_t(Pending.Size()); }
  // Null for an empty slot.
  [[nodiscard]] const FilterEntry* PendingSlot(uint32_t Slot) const { return Pending[Slot]; }
  [[nodiscard]] uint32_t LastFilterNumber() const { return LastFilterNum; }
  [[nodiscard]] uint32_t BlockLengthOf(uint32_t Number) const { return BlockLengths[Number]; }

  FilterVm Vm;

private:
  void QueuePending(FilterEntry* Filter);
  void ExecuteFilter(FilterEntry& Filter, uint64_t WrittenSize);
  void RunVmProgram(FilterProgram& Program);
  [[nodiscard]] bool AddRecordFromBuffer(uint8_t First, uint32_t Length, uint32_t WindowPos,
                                         uint32_t FlushedPos);

  DynArray<FilterEntry*> Definitions;
  DynArray<uint32_t> BlockLengths; // the last block length used with each filter number
  uint32_t LastFilterNum = 0;
  DynArray<FilterEntry*> Pending; // in order of announcement; null marks an empty slot
  DynArray<uint8_t> RecordBytes;  // a record being read
  DynArray<uint8_t> CodeBytes;    // a new definition's bytecode
  BitReader RecordReader;
};

template <typename NextSymbolFn>
bool FilterSet::ReadFilterRecordPpm(NextSymbolFn&& NextSymbol, uint32_t WindowPos,
                                    uint32_t FlushedPos) {
  const int First = NextSymbol();
  if (First < 0) return false;
  uint32_t Length = (uint32_t(First) & FILTER_RECORD_SIZE_MASK) + 1;
  if (Length == 7) {
    const int Next = NextSymbol();
    if (Next < 0) return false;
    Length = uint32_t(Next) + 7;
  } else if (Length == 8) {
    const int High = NextSymbol();
    if (High < 0) return false;
    const int Low = NextSymbol();
    if (Low < 0) return false;
    Length = uint32_t(High) * 256 + uint32_t(Low);
  }
  RecordBytes.Resize(Length);
  for (uint32_t I = 0; I < Length; I++) {
    const int Byte = NextSymbol();
    if (Byte < 0) return false;
    RecordBytes[I] = uint8_t(Byte);
  }
  return AddRecordFromBuffer(uint8_t(First), Length, WindowPos, FlushedPos);
}
