#pragma once
// The archiver's side of the standard filters: choosing a filter for an entry's data,
// transforming its blocks into the stored form the decoder's filters undo, and writing the
// filter records that announce them.

#include "unpack/standard_filters.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A filter and its parameters for one entry.
struct FilterChoice {
  StandardFilter Filter = FILTER_NONE;
  uint32_t Channels = 0; // FILTER_DELTA, FILTER_AUDIO: interleaved byte channels
  uint32_t Stride = 0;   // FILTER_RGB: bytes per row, a multiple of 3
  // The part of the entry the filter covers (for instance the pixels of a bitmap). DataEnd may
  // lie past the entry's end (SIZE_MAX: to the end, whatever its size).
  size_t DataStart = 0;
  size_t DataEnd = 0;
};

// Looks at the data of an entry: x86 and IA-64 executables (PE or ELF), 24-bit bitmaps, PCM
// WAV audio, and data of fixed-size records or interleaved channels that a byte delta makes
// more regular. FILTER_NONE when nothing fits. Data may be only the entry's first part (its
// headers and a sample are enough).
[[nodiscard]] FilterChoice ChooseFilter(const uint8_t* Data, size_t Size);

// The registers a record sets for Choice (index 0-6), and which of them (bit I for register I).
struct FilterRegisters {
  uint32_t Values[7] = {};
  uint32_t Mask = 0;
};
[[nodiscard]] FilterRegisters RegistersFor(const FilterChoice& Choice, size_t BlockOffset);

// The largest block the filter takes in one run, for blocks starting at BlockOffset of the
// entry (RGB blocks hold whole rows, delta and audio blocks whole sample frames).
[[nodiscard]] uint32_t FilterBlockLimit(const FilterChoice& Choice);

// The stored form of one block that starts at EntryOffset of the entry. Checks the result by
// running the decoder's filter on it; false (and Out untouched) when it would not come back
// exactly, so the block is then stored unfiltered.
[[nodiscard]] bool ForwardFilterBlock(const FilterChoice& Choice, const uint8_t* Block,
                                      uint32_t Size, uint64_t EntryOffset,
                                      std::vector<uint8_t>& Out);

// Upper-case letters become 0x02 and the lower-case letter, 0x02 becomes 0x02 0x02.
void EncodeUpcase(const uint8_t* Data, size_t Size, std::vector<uint8_t>& Out);

// Writes filter records as the decoder's filter set reads them, keeping track of the
// definitions the decoder holds. Reset it when the decoder clears its filters (every
// non-solid entry).
class FilterRecordWriter {
public:
  void Reset();
  // The record bytes (first byte, length fields, body) that apply Filter with Regs to the
  // BlockLength bytes starting StartDistance bytes after the decoder's production position.
  // The first use of a filter carries its bytecode.
  [[nodiscard]] std::vector<uint8_t> WriteRecord(StandardFilter Filter, const FilterRegisters& Regs,
                                                 uint32_t BlockLength, uint32_t StartDistance = 0);

private:
  std::vector<StandardFilter> Defined; // by filter number
  std::vector<uint32_t> BlockLengths;
  uint32_t LastNumber = 0;
};

// One entry with its filters applied: the bytes to compress and, for each filtered block,
// where its record goes (the position in Data at which the block starts).
struct FilteredEntry {
  struct Record {
    size_t Position;
    std::vector<uint8_t> Bytes;
  };
  std::vector<uint8_t> Data;
  std::vector<Record> Records;
};

// Splits the covered part of the entry into blocks, transforms each (a block that does not
// survive the check is kept as it is) and writes their records with Writer.
[[nodiscard]] FilteredEntry ApplyForwardFilters(const uint8_t* Data, size_t Size,
                                                const FilterChoice& Choice,
                                                FilterRecordWriter& Writer);

// ApplyForwardFilters for an entry that arrives in pieces: the blocks are cut where they would
// be for the whole entry, a block that spans pieces waiting for the rest of its bytes.
class ForwardFilterStream {
public:
  ForwardFilterStream(const FilterChoice& Choice, FilterRecordWriter& Writer);
  // The entry's next Size bytes: appends the stored bytes that are ready to Out.Data and their
  // records to Out.Records. Positions count from the start of the entry's stored form.
  void Put(const uint8_t* Data, size_t Size, FilteredEntry& Out);
  // The entry's end: the block still waiting, shorter than the others.
  void Finish(FilteredEntry& Out);

private:
  void FilterBlock(const uint8_t* Block, uint32_t Length, uint64_t EntryOffset, FilteredEntry& Out);

  FilterChoice Choice;
  FilterRecordWriter& Writer;
  uint32_t Limit;
  uint64_t Taken = 0;  // entry bytes put so far
  uint64_t Stored = 0; // stored bytes handed out so far
  std::vector<uint8_t> Held;
  std::vector<uint8_t> Transformed;
};
