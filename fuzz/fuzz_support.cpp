/*
 * Prepares fuzz inputs, runs streams through the decoder from memory, and turns failures into
 * aborts that a fuzzer notices. BeginFuzzInput comes first for each input, then SplitInput
 * separates the data from its knobs. DecodeStream joins a MemoryUnpackIo to a new Unpacker, and
 * DecodeInStepsAndWhole compares two such runs through FuzzCheck. The report sink and the scratch
 * file's name last for the whole process and are shared by all its inputs.
 */
#include "fuzz_support.h"

#include "base/bounded_string.h"
#include "base/format.h"
#include "base/globals.h"
#include "base/report_sink.h"
#include "fs/file.h"
#include "unpack/unpacker.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

// Quiet like the default sink, but a fatal exit must not look like a clean end of the input.
class FuzzReportSink final : public ReportSink {
public:
  [[noreturn]] void ExitProcess(int Code) override {
    std::fprintf(stderr, "fuzz: the run ended through its fatal exit, code %d\n", Code);
    std::abort();
  }
};

FuzzReportSink Sink;
PathBuffer ScratchName;

// Runs at a normal exit only: abort skips atexit handlers, so a failed check can leave the file
// behind.
void RemoveScratchFile() {
  (void)std::remove(ScratchName.Data());
}

} // namespace

void BeginFuzzInput() {
  if (&ActiveReportSink() != &Sink) (void)InstallReportSink(&Sink);
  ResetGlobals();
}

bool SplitInput(const uint8_t* Data, size_t Size, size_t KnobCount, size_t MinData,
                FuzzInput& Out) {
  // With 40 bytes, 29 knobs and MinData 2, Data gets the first 11 bytes and Knobs the last 29.
  if (Size < KnobCount + MinData) return false;
  Out.Data.assign(Data, Data + (Size - KnobCount));
  Out.Data.shrink_to_fit();
  Out.Knobs.assign(Data + (Size - KnobCount), Data + Size);
  return true;
}

size_t StepFromKnob(uint8_t Knob) {
  // Knobs 0 and 61 both give 1, and 60 gives 61.
  return Knob == 0xFF ? SIZE_MAX : 1 + Knob % 61;
}

int32_t MemoryUnpackIo::ReadPacked(uint8_t* Data, int32_t Count) {
  FuzzCheck(Count >= 0, "ReadPacked got a negative count");
  const size_t N = std::min({size_t(Count), Input->size() - Position, ReadStep});
  if (N != 0) std::memcpy(Data, Input->data() + Position, N);
  Position += N;
  return int32_t(N);
}

void MemoryUnpackIo::WriteUnpacked(const uint8_t* Data, size_t Count) {
  // Past the cap bytes are dropped but still counted in Delivered, so excess output stays visible.
  const size_t Room = Output.size() < Cap ? Cap - Output.size() : 0;
  Output.insert(Output.end(), Data, Data + std::min(Count, Room));
  Delivered += Count;
}

void MemoryUnpackIo::Next(const ByteVector& Packed) {
  // Only the address is kept, so Packed must outlive the reads.
  Input = &Packed;
  Position = 0;
  Output.clear();
  Delivered = 0;
}

DecodeResult DecodeStream(const ByteVector& Packed, size_t Step, int64_t TargetSize,
                          uint32_t Version) {
  MemoryUnpackIo Io(Packed, Step);
  auto Decoder = std::make_unique<Unpacker>(&Io);
  Decoder->Init();
  Decoder->SetTargetSize(TargetSize);
  Decoder->DecodeFile(Version, false);
  DecodeResult Result;
  Result.Output = std::move(Io.Output);
  Result.Delivered = Io.Delivered;
  Result.WrittenSize = Decoder->GetWrittenSize();
  Result.End = Decoder->GetLastEnd();
  return Result;
}

void DecodeInStepsAndWhole(const ByteVector& Packed, size_t Step, int64_t TargetSize,
                           uint32_t Version) {
  const DecodeResult Stepped = DecodeStream(Packed, Step, TargetSize, Version);
  // Such a step never limits a read, so a second run would repeat the first.
  if (Step >= Packed.size()) return;
  const DecodeResult Whole = DecodeStream(Packed, SIZE_MAX, TargetSize, Version);
  FuzzCheck(Stepped.End == Whole.End, "the end reason depends on the refill steps");
  FuzzCheck(Stepped.Delivered == Whole.Delivered, "the output size depends on the refill steps");
  FuzzCheck(Stepped.Output == Whole.Output, "the output depends on the refill steps");
}

const char* WriteScratchFile(const char* Target, const ByteVector& Data) {
  // The first call fixes the name, and later calls write to the same file. The process id keeps
  // parallel fuzzers apart.
  if (ScratchName.Empty()) {
    (void)FormatText(ScratchName.Data(), PATH_CAPACITY, "fuzz-%s-%d.tmp", Target, int(getpid()));
    std::atexit(RemoveScratchFile);
  }
  FileObject File;
  FuzzCheck(File.Create(ScratchName.Data()), "cannot create the scratch file");
  File.Write(Data.data(), uint32_t(Data.size()));
  File.MayDelete = false;
  FuzzCheck(File.Close(), "cannot write the scratch file");
  return ScratchName.Data();
}

void FuzzCheck(bool Condition, const char* What) {
  if (Condition) return;
  std::fprintf(stderr, "fuzz: check failed: %s\n", What);
  std::abort();
}
