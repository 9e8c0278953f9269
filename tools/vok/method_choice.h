#pragma once
// Which compressor each file entry gets: LZ (with its filters) or PPM.
//
// By default both are tried on the first SAMPLE_SIZE bytes of a file, and the file gets PPM
// when that sample comes out at least PPM_MARGIN_PERCENT smaller with it than with LZ: PPM
// wins on text, LZ on executables, pictures and data that is already compressed, and LZ
// decodes several times faster, which a margin of one percent is not worth giving up. A
// sample that LZ cannot shrink at all gets LZ without the PPM trial. A file that fits in the
// sample is compressed completely by both, and the smaller result is kept as it is, or the
// file is stored when neither is smaller than it. A solid archive is one stream, in which an
// LZ entry cannot follow a PPM one (nor the other way round), so there one sample of
// SAMPLE_SIZE bytes decides once: each file's share of it, in proportion to its size, taken
// from its start.

#include "archive_builder.h"
#include "file_tree.h"
#include "pack/byte_source.h"
#include "pack/entry_encoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr size_t SAMPLE_SIZE = size_t(1) << 20;
inline constexpr uint64_t PPM_MARGIN_PERCENT = 1;

// An entry's data that is read ahead up to SAMPLE_SIZE bytes (one more when the source goes
// on, so that a source of exactly that size is known to be complete) and then given again
// from its start: first the sample, then the rest of the source. A read failure inside the sample
// is returned where it happened.
class SampledSource final : public ByteSource {
public:
  explicit SampledSource(ByteSource& Source) : Inner(Source) {}
  // Reads the sample (once); the bytes read before the end or a failure.
  const std::vector<uint8_t>& Sample();
  // The sample holds all of the data.
  [[nodiscard]] bool Complete() const { return Sampled && Ended && !Failed; }
  [[nodiscard]] int64_t Read(uint8_t* Buffer, size_t Size) override;
  [[nodiscard]] std::string ErrorText() const override { return Inner.ErrorText(); }

private:
  ByteSource& Inner;
  std::vector<uint8_t> Bytes;
  size_t Given = 0;
  bool Sampled = false;
  bool Ended = false;
  bool Failed = false;
};

class LzEncoder;
class PpmEntryEncoder;
class PrecodedEncoder;

class MethodChooser {
public:
  // For a solid archive with the automatic choice, samples Inputs' files.
  MethodChooser(const BuildSettings& Settings, const std::vector<InputEntry>& Inputs);
  ~MethodChooser();
  MethodChooser(const MethodChooser&) = delete;
  MethodChooser& operator=(const MethodChooser&) = delete;

  // The encoder for the next file entry, whose data Data gives (null: stored). The chooser may
  // read the sample of Data; the writer then reads Data from its start.
  [[nodiscard]] EntryEncoder* ForEntry(SampledSource& Data);

private:
  [[nodiscard]] LzEncoder& Lz();
  [[nodiscard]] PpmEntryEncoder& Ppm();
  // PPM for Sample when it pays (the rule above); with Keep, the winner's packed bytes.
  [[nodiscard]] bool PpmPays(const std::vector<uint8_t>& Sample, std::vector<uint8_t>* Keep);

  const BuildSettings& Settings;
  MethodKind Fixed;
  std::unique_ptr<LzEncoder> LzCoder;
  std::unique_ptr<PpmEntryEncoder> PpmCoder;
  std::unique_ptr<PrecodedEncoder> Precoded;
};
