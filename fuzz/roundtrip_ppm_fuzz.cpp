// The PPM entry encoder against the Unpacker: the data as two entries (the second solid or
// not) comes back byte for byte, and a second encoder writes the same bytes. Knobs: the model
// order and memory (1-8 MB); long matches and runs on or off, the split point; the solid flag
// and the refill step of the decoder.
#include "fuzz_support.h"
#include "pack/ppm_encoder.h"
#include "unpack/unpacker.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  BeginFuzzInput();
  FuzzInput In;
  if (!SplitInput(Data, Size, 3, 0, In)) return 0;
  PpmEntrySettings Settings = DefaultPpmEntrySettings();
  Settings.Model.MaxOrder = PpmExpressibleOrder(2 + In.Knobs[0] % 63);
  Settings.Model.MemoryMb = 1 + (In.Knobs[0] >> 6) * 2 + (In.Knobs[1] & 1);
  if ((In.Knobs[1] & 2) == 0) Settings.MinLongMatch = Settings.MinRun = 0;
  const size_t Split = In.Data.size() * (In.Knobs[1] >> 2) / 63;
  const bool Solid = (In.Knobs[2] & 0x80) != 0;
  const ByteVector Entries[2] = {
      ByteVector(In.Data.begin(), In.Data.begin() + std::ptrdiff_t(Split)),
      ByteVector(In.Data.begin() + std::ptrdiff_t(Split), In.Data.end())};

  PpmEntryEncoder Encoder(Settings), Again(Settings);
  ByteVector Packed[2];
  for (int I = 0; I < 2; I++) {
    const bool EntrySolid = I == 1 && Solid;
    FuzzCheck(Encoder.EncodeBuffer(Entries[I], EntrySolid, Packed[I]), "the encoder failed");
    ByteVector Second;
    FuzzCheck(Again.EncodeBuffer(Entries[I], EntrySolid, Second) && Second == Packed[I],
              "two encoders wrote different bytes");
  }

  MemoryUnpackIo Io(Packed[0], StepFromKnob(In.Knobs[2] & 0x7F));
  auto Decoder = std::make_unique<Unpacker>(&Io);
  Decoder->Init();
  for (int I = 0; I < 2; I++) {
    Io.Next(Packed[I]);
    Decoder->SetTargetSize(int64_t(Entries[I].size()));
    Decoder->DecodeFile(29, I == 1 && Solid);
    FuzzCheck(Decoder->GetLastEnd() == UNPACK_END_OF_ENTRY, "the entry did not end with its code");
    FuzzCheck(Io.Output == Entries[I], "the entry came back different");
  }
  return 0;
}
