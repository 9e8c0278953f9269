#pragma once
// Decoding ahead: background threads decode the entries that follow the one being extracted,
// each into memory, while the extraction goes on. Only archives whose entries do not depend
// on one another take part (not solid, one volume, headers not encrypted), and only entries
// that are neither encrypted nor split and fit the memory it may use.
//
// What the extraction writes, reports and asks stays as without it: a thread's result is used
// only when the entry decoded to its end with exactly its size and its CRC. Any other entry
// (a damaged one, one no thread has started yet, one whose PPM blocks continue the model of an
// entry before it, one whose model would pass the model budget) is decoded by the
// extraction itself as before. The PPM model a taken entry leaves goes to the extraction's
// decoder, which is where a later entry may continue it. The threads never report, ask or end
// the run: a run that ends stops them first (RegisterStopBackgroundWork), and a memory failure
// on a thread fails its job and stops that thread for good (RegisterBackgroundMemoryFailure),
// so that the extraction decodes the entry and meets the shortage itself, where it can report
// it. Only the extraction's thread calls these.
//
// One state serves the process, with threads that are started once and never end.

#include "base/wide.h"

#include <cstddef>
#include <cstdint>

class ArchiveReader;
class DataPipe;
class Unpacker;
struct ArchiveOptions;
struct EntryHeader;

// At most this many threads, and the decoded bytes held at one time; a larger entry is left to
// the extraction.
inline constexpr uint32_t MAX_AHEAD_WORKERS = 4;
inline constexpr uint64_t AHEAD_BUDGET = 32u << 20;
// The PPM model memory the threads may hold (the models of entries decoded and not yet taken,
// and those being built), as the entries' headers ask for it: a model's pages are only used as
// it grows, but in a 32-bit process its size is taken from the address space at once.
// At most a quarter of the machine's memory, though: where the system promises memory
// before it has the pages, several large models growing at once could otherwise take them all.
inline constexpr uint64_t AHEAD_MODEL_BUDGET = uint64_t(sizeof(void*) >= 8 ? 1024 : 256) << 20;
inline constexpr uint64_t AHEAD_MODEL_SHARE_OF_MEMORY = 4;
// Below this an entry is decoded about as fast as it is handed over.
inline constexpr uint64_t AHEAD_MIN_SIZE = 16u << 10;

// Starts for the archive Reader has just recognised (Name, NameW), whose next block is the
// first after the main header. Does nothing for an archive that does not take part, on a
// single processor, or when the memory for it cannot be had.
void BeginDecodeAhead(const ArchiveReader& Reader, ArchiveOptions& Options, const char* Name,
                      const WideChar* NameW);
// The decoded bytes of the entry whose block starts at BlockStart with Header (its sizes and
// CRC must agree too), waiting for its thread: true with Data, Size and their running CRC
// (as DataPipe keeps it) when that thread decoded it completely, and then Decoder, the
// extraction's, holds the PPM model the entry left, if it built one; false when the extraction
// is to decode it itself. Entries before it that were not taken are dropped. While it waits,
// Pipe (the entry's) shows the thread's progress and polls the user's cancel.
[[nodiscard]] bool TakeDecodedEntry(int64_t BlockStart, const EntryHeader& Header,
                                    Unpacker& Decoder, DataPipe& Pipe, const uint8_t*& Data,
                                    size_t& Size, uint32_t& Crc);
// The bytes TakeDecodedEntry gave are no longer needed.
void ReleaseDecodedEntry();
// Waits for the entries in progress and drops every other; closes the archive's copies.
void EndDecodeAhead();
// Entries whose bytes TakeDecodedEntry gave, since the process started (for tests).
[[nodiscard]] uint32_t DecodedAheadCount();
// Whether the extraction decodes an entry itself when no thread has started it yet, which is
// quicker than waiting (the default); tests turn it off to know which entries the threads get.
void SetDecodeAheadSteals(bool Steals);
// The thread that takes the next job meets a memory failure as it starts it (for tests): the
// job fails and the thread stops for good, see RegisterBackgroundMemoryFailure.
void FailNextAheadJob();
