#include "method_choice.h"

#include "base/bounded_string.h"
#include "fs/file.h"
#include "pack/lz_encoder.h"
#include "pack/ppm_encoder.h"

#include <algorithm>

const std::vector<uint8_t>& SampledSource::Sample() {
  if (Sampled) return Bytes;
  Sampled = true;
  constexpr size_t STEP = 65536;
  while (Bytes.size() < SAMPLE_SIZE) {
    const size_t Have = Bytes.size();
    Bytes.resize(std::min(SAMPLE_SIZE, Have + STEP));
    const int64_t Got = Inner.Read(Bytes.data() + Have, Bytes.size() - Have);
    Bytes.resize(Have + size_t(std::max<int64_t>(Got, 0)));
    if (Got <= 0) {
      Failed = Got < 0;
      Ended = true;
      break;
    }
  }
  // A file of exactly the sample's size is complete too: one more byte tells.
  if (!Ended) {
    uint8_t Probe = 0;
    const int64_t Got = Inner.Read(&Probe, 1);
    if (Got > 0) {
      Bytes.push_back(Probe);
    } else {
      Failed = Got < 0;
      Ended = true;
    }
  }
  return Bytes;
}

int64_t SampledSource::Read(uint8_t* Buffer, size_t Size) {
  if (Given < Bytes.size()) {
    const size_t N = std::min(Size, Bytes.size() - Given);
    std::copy_n(Bytes.data() + Given, N, Buffer);
    Given += N;
    return int64_t(N);
  }
  if (Failed) return -1;
  // Once the source has ended it is not asked again: the data is what the sample saw.
  if (Ended) return 0;
  return Inner.Read(Buffer, Size);
}

// An entry already compressed while it was sampled: reads the data for the writer's CRC and
// sizes, and writes the packed bytes kept.
class PrecodedEncoder final : public EntryEncoder {
public:
  PrecodedEncoder(const EntryEncoder& Coder, std::vector<uint8_t> PackedBytes)
      : MethodByte(Coder.Method()), Version(Coder.UnpackVersion()), Packed(std::move(PackedBytes)) {
  }
  [[nodiscard]] uint8_t Method() const override { return MethodByte; }
  [[nodiscard]] uint8_t UnpackVersion() const override { return Version; }
  [[nodiscard]] bool Encode(ByteSource& In, PackedOutput& Out, bool) override {
    uint8_t Buffer[65536];
    for (;;) {
      const int64_t Got = In.Read(Buffer, sizeof Buffer);
      if (Got < 0) return false;
      if (Got == 0) break;
    }
    return Out.WritePacked(Packed.data(), Packed.size());
  }

private:
  uint8_t MethodByte;
  uint8_t Version;
  std::vector<uint8_t> Packed;
};

namespace {

// Appends up to Limit bytes from the start of the file of Input to Sample; a file that cannot
// be read adds nothing here (archiving it reports the error).
void AppendFileStart(const InputEntry& Input, size_t Limit, std::vector<uint8_t>& Sample) {
  FileObject File;
  WidePathBuffer Wide(Input.DiskPathW.c_str());
  if (!File.Open(Input.DiskPath.c_str(), Input.DiskPathW.empty() ? nullptr : Wide.Data())) return;
  File.ReportErrors = false;
  const size_t Start = Sample.size();
  Sample.resize(Start + Limit);
  size_t Have = 0;
  while (Have < Limit) {
    const int32_t Got =
        File.Read(Sample.data() + Start + Have, int32_t(std::min<size_t>(Limit - Have, 65536)));
    if (Got <= 0) break;
    Have += size_t(Got);
  }
  Sample.resize(Start + Have);
  File.Close();
}

} // namespace

MethodChooser::MethodChooser(const BuildSettings& Build, const std::vector<InputEntry>& Inputs)
    : Settings(Build), Fixed(Build.Method) {
  if (Settings.Level == 0 || Fixed != MethodKind::AUTO || !Settings.Solid) return;
  // Each file gives its share of the sample, from its start: in a stream of a program and
  // much text, the program alone would decide for LZ.
  uint64_t Total = 0;
  for (const InputEntry& Input : Inputs)
    if (!Input.Folder) Total += Input.Size;
  std::vector<uint8_t> Sample;
  for (const InputEntry& Input : Inputs) {
    if (Input.Folder || Input.Size == 0) continue;
    const uint64_t Share = Total <= SAMPLE_SIZE
                               ? Input.Size
                               : uint64_t(double(Input.Size) / double(Total) * SAMPLE_SIZE);
    if (Share != 0) AppendFileStart(Input, size_t(Share), Sample);
  }
  Fixed = !Sample.empty() && PpmPays(Sample, nullptr) ? MethodKind::PPM : MethodKind::LZ;
}

MethodChooser::~MethodChooser() = default;

LzEncoder& MethodChooser::Lz() {
  if (!LzCoder) LzCoder = std::make_unique<LzEncoder>(Settings.Level, Settings.Filters);
  return *LzCoder;
}

PpmEntryEncoder& MethodChooser::Ppm() {
  if (!PpmCoder) {
    PpmEntrySettings Ppm = DefaultPpmEntrySettings();
    Ppm.Model.MaxOrder = Settings.PpmOrder;
    Ppm.Model.MemoryMb = Settings.PpmMemoryMb;
    Ppm.Method = uint8_t(METHOD_STORED + Settings.Level);
    PpmCoder = std::make_unique<PpmEntryEncoder>(Ppm);
  }
  return *PpmCoder;
}

bool MethodChooser::PpmPays(const std::vector<uint8_t>& Sample, std::vector<uint8_t>* Keep) {
  std::vector<uint8_t> ByLz = Lz().EncodeBytes(Sample.data(), Sample.size(), false);
  std::vector<uint8_t> ByPpm;
  // A sample that LZ cannot shrink at all (compressed or random data) has neither repeats
  // nor a skewed byte count, and PPM only costs its trial there, several times LZ's time.
  // Without memory for the model, LZ it is too.
  const bool Incompressible = !ByLz.empty() && ByLz.size() >= Sample.size();
  if (Incompressible || !Ppm().EncodeBuffer(Sample, false, ByPpm)) ByPpm.clear();
  const bool Pays = !ByPpm.empty() &&
                    (ByLz.empty() || ByPpm.size() * 100 < ByLz.size() * (100 - PPM_MARGIN_PERCENT));
  if (Keep != nullptr) *Keep = std::move(Pays ? ByPpm : ByLz);
  return Pays;
}

EntryEncoder* MethodChooser::ForEntry(SampledSource& Data) {
  if (Settings.Level == 0) return nullptr;
  if (Fixed == MethodKind::LZ) return &Lz();
  if (Fixed == MethodKind::PPM) return &Ppm();
  const std::vector<uint8_t>& Sample = Data.Sample();
  if (Sample.empty()) return &Lz();
  if (!Data.Complete()) {
    if (PpmPays(Sample, nullptr)) return &Ppm();
    return &Lz();
  }
  std::vector<uint8_t> Packed;
  const bool UsePpm = PpmPays(Sample, &Packed);
  // Both failed: encode it again the ordinary way, which reports why.
  if (Packed.empty()) return &Lz();
  // Neither makes it any smaller: it is stored, which also extracts at the speed of a copy.
  if (Packed.size() >= Sample.size()) return nullptr;
  const EntryEncoder& Winner = UsePpm ? static_cast<EntryEncoder&>(Ppm()) : Lz();
  Precoded = std::make_unique<PrecodedEncoder>(Winner, std::move(Packed));
  return Precoded.get();
}
