#pragma once
// What the fuzz targets share: the start of one input (quiet reporting, fresh run state), the
// knobs a target takes from the end of its input, an in-memory UnpackIo that hands out packed
// bytes in steps chosen by the data, and the budgets that keep one input cheap.
//
// Every target works on an exact-size heap copy of its input (FuzzInput), so that a read one
// byte past the end is an ASan finding in the replay driver too, not only under libFuzzer.

#include "unpack/unpack_io.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The most output a target lets one input produce; decoders get it as their target size.
inline constexpr size_t FUZZ_MAX_OUTPUT = size_t(1) << 21;

// The archive targets stop before seeking to a block at or beyond this position: ext4 refuses
// such seeks and the reader then ends the run with a seek error, as it must (see
// fuzz/findings/header_crypto/crash-5861c8e51aa74a70ea5190d420bfad470c73fc69.txt).
inline constexpr int64_t SEEK_LIMIT = int64_t(1) << 40;

using ByteVector = std::vector<uint8_t>;

// Call first in every LLVMFuzzerTestOneInput: installs the sink (once) and resets the run's
// globals. A fatal exit of the run (TerminateRun, a memory or file error) aborts with its exit
// code on stderr, so the fuzzer reports it with the stack that led there.
void BeginFuzzInput();

// The input with its last KnobCount bytes split off as parameters.
struct FuzzInput {
  ByteVector Data;  // exactly Size - KnobCount bytes, in a block of its own
  ByteVector Knobs; // KnobCount bytes
};
// False when the input is shorter than KnobCount + MinData.
[[nodiscard]] bool SplitInput(const uint8_t* Data, size_t Size, size_t KnobCount, size_t MinData,
                              FuzzInput& Out);

// A refill step from a knob: 1 to 61 bytes, or the whole input for 0xFF.
[[nodiscard]] size_t StepFromKnob(uint8_t Knob);

// Packed bytes from memory, at most Step per call; unpacked bytes collected up to a cap.
class MemoryUnpackIo final : public UnpackIo {
public:
  MemoryUnpackIo(const ByteVector& Packed, size_t Step, size_t OutputCap = FUZZ_MAX_OUTPUT)
      : Input(&Packed), ReadStep(Step), Cap(OutputCap) {}

  [[nodiscard]] int32_t ReadPacked(uint8_t* Data, int32_t Count) override;
  void WriteUnpacked(const uint8_t* Data, size_t Count) override;
  // The next entry's packed bytes; the output starts again.
  void Next(const ByteVector& Packed);

  ByteVector Output;      // the first Cap bytes delivered
  uint64_t Delivered = 0; // every byte delivered

private:
  const ByteVector* Input;
  size_t Position = 0;
  size_t ReadStep;
  size_t Cap;
};

// One entry through a fresh Unpacker: version 29 or 36, the given target size, the packed
// bytes in steps of Step. Returns what it delivered; End gets the decoder's reason to stop.
struct DecodeResult {
  ByteVector Output;
  uint64_t Delivered = 0;
  int64_t WrittenSize = 0;
  unsigned End = 0;
};
[[nodiscard]] DecodeResult DecodeStream(const ByteVector& Packed, size_t Step, int64_t TargetSize,
                                        uint32_t Version);

// Decodes the stream twice, in steps of Step and whole, and aborts when the two differ: the
// Unpacker tops up its buffer until a request is met, so how the input arrives must never
// show in the output.
void DecodeInStepsAndWhole(const ByteVector& Packed, size_t Step, int64_t TargetSize,
                           uint32_t Version);

// Writes Data to a file of this process in the current folder (one per Target, removed at the
// exit) and returns its name, for the targets that read through a FileObject.
[[nodiscard]] const char* WriteScratchFile(const char* Target, const ByteVector& Data);

// Aborts with a message when Condition is false: a target's own check failed.
void FuzzCheck(bool Condition, const char* What);
