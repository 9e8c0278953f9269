// The LZ encoder against the Unpacker: the data as two entries (the second solid or not) at
// the level the knobs choose, with or without the filters the encoder picks itself, comes back
// byte for byte. Knobs: the level; the split point (bits 1-7) and the solid flag (bit 0); the
// refill step of the decoder; flags (bit 0: filters; bits 1-3 all set: a fresh encoder must
// write the same bytes, for one input in eight, as a fresh encoder costs more than the rest).
//
// The encoders live for the whole run, one per level and filter setting, because each costs
// tens of megabytes of hash chains; the first entry is never solid, which starts the encoder's
// stream afresh, and the fresh-encoder check shows that nothing of earlier inputs shows through.
#include "fuzz_support.h"
#include "pack/lz_encoder.h"
#include "unpack/unpacker.h"

#include <memory>

namespace {

constexpr int LEVELS = LZ_MAX_LEVEL - LZ_MIN_LEVEL + 1;

LzEncoder& KeptEncoder(int Level, bool Filters) {
  static std::unique_ptr<LzEncoder> Kept[LEVELS][2];
  std::unique_ptr<LzEncoder>& Slot = Kept[Level - LZ_MIN_LEVEL][Filters ? 1 : 0];
  if (!Slot) Slot = std::make_unique<LzEncoder>(Level, Filters);
  return *Slot;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  BeginFuzzInput();
  FuzzInput In;
  if (!SplitInput(Data, Size, 4, 0, In)) return 0;
  const int Level = LZ_MIN_LEVEL + In.Knobs[0] % LEVELS;
  const size_t Split = In.Data.size() * (In.Knobs[1] >> 1) / 127;
  const bool Solid = (In.Knobs[1] & 1) != 0;
  const bool Filters = (In.Knobs[3] & 1) != 0;
  const ByteVector Entries[2] = {
      ByteVector(In.Data.begin(), In.Data.begin() + std::ptrdiff_t(Split)),
      ByteVector(In.Data.begin() + std::ptrdiff_t(Split), In.Data.end())};

  LzEncoder& Encoder = KeptEncoder(Level, Filters);
  ByteVector Packed[2];
  for (int I = 0; I < 2; I++)
    Packed[I] = Encoder.EncodeBytes(Entries[I].data(), Entries[I].size(), I == 1 && Solid);
  if ((In.Knobs[3] & 0x0E) == 0x0E) {
    LzEncoder Fresh(Level, Filters);
    for (int I = 0; I < 2; I++)
      FuzzCheck(Fresh.EncodeBytes(Entries[I].data(), Entries[I].size(), I == 1 && Solid) ==
                    Packed[I],
                "a fresh encoder wrote different bytes");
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
