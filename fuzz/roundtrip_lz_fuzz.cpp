// The LZ encoder against the Unpacker: the data as two entries (the second solid or not) at
// the level the knobs choose comes back byte for byte, and a second encoder writes the same
// bytes. Knobs: the level; the split point (bits 1-7) and the solid flag (bit 0); the refill
// step of the decoder.
#include <memory>

#include "fuzz_support.h"
#include "pack/lz_encoder.h"
#include "unpack/unpacker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  BeginFuzzInput();
  FuzzInput In;
  if (!SplitInput(Data, Size, 3, 0, In))
    return 0;
  const int Level = LZ_MIN_LEVEL + In.Knobs[0] % (LZ_MAX_LEVEL - LZ_MIN_LEVEL + 1);
  const size_t Split = In.Data.size() * (In.Knobs[1] >> 1) / 127;
  const bool Solid = (In.Knobs[1] & 1) != 0;
  const Bytes Entries[2] = {Bytes(In.Data.begin(), In.Data.begin() + std::ptrdiff_t(Split)),
                            Bytes(In.Data.begin() + std::ptrdiff_t(Split), In.Data.end())};

  LzEncoder Encoder(Level), Again(Level);
  Bytes Packed[2];
  for (int I = 0; I < 2; I++) {
    const bool EntrySolid = I == 1 && Solid;
    Packed[I] = Encoder.EncodeBytes(Entries[I].data(), Entries[I].size(), EntrySolid);
    FuzzCheck(Again.EncodeBytes(Entries[I].data(), Entries[I].size(), EntrySolid) == Packed[I],
              "two encoders wrote different bytes");
  }

  MemoryUnpackIo Io(Packed[0], StepFromKnob(In.Knobs[2]));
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
