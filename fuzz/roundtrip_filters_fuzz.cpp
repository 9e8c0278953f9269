// The archiver's forward filters against the decoder's filters: the data goes through
// ApplyForwardFilters, its stored form and records through a PPM block (the records where the
// writer placed them), and the Unpacker must give back the original bytes. Knobs: the filter
// (0: the one ChooseFilter picks), its parameter (channels or row length), the covered part's
// start and end (as fractions of the data), and the decoder's refill step.
#include "fuzz_support.h"
#include "pack/forward_filters.h"
#include "pack/ppm_encoder.h"
#include "unpack/unpacker.h"

#include <memory>

namespace {

FilterChoice ChoiceFromKnobs(const ByteVector& Data, const uint8_t* Knobs) {
  constexpr StandardFilter FILTERS[] = {FILTER_NONE,  FILTER_X86_CALL, FILTER_X86_CALL_JUMP,
                                        FILTER_IA64,  FILTER_DELTA,    FILTER_RGB,
                                        FILTER_AUDIO, FILTER_UPCASE};
  const StandardFilter Filter = FILTERS[Knobs[0] % 8];
  if (Filter == FILTER_NONE) return ChooseFilter(Data.data(), Data.size());
  FilterChoice Choice;
  Choice.Filter = Filter;
  Choice.Channels = 1 + Knobs[1] % 32;
  Choice.Stride = 3 * (1 + Knobs[1]);
  Choice.DataStart = Data.size() * Knobs[2] / 255;
  Choice.DataEnd = Choice.DataStart + (Data.size() - Choice.DataStart) * Knobs[3] / 255;
  return Choice;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  BeginFuzzInput();
  FuzzInput In;
  if (!SplitInput(Data, Size, 5, 0, In)) return 0;
  FilterRecordWriter Writer;
  const FilteredEntry Entry = ApplyForwardFilters(
      In.Data.data(), In.Data.size(), ChoiceFromKnobs(In.Data, In.Knobs.data()), Writer);

  ByteVector Packed;
  PpmEncoder Encoder;
  const PpmModelSettings Model;
  FuzzCheck(Encoder.StartBlock(Packed, &Model, 2), "no model memory");
  size_t Next = 0;
  for (size_t Pos = 0; Pos <= Entry.Data.size(); Pos++) {
    for (; Next < Entry.Records.size() && Entry.Records[Next].Position == Pos; Next++)
      Encoder.EncodeFilterRecord(Entry.Records[Next].Bytes);
    if (Pos < Entry.Data.size()) Encoder.EncodeLiteral(Entry.Data[Pos]);
  }
  Encoder.EndEntry();
  FuzzCheck(!Encoder.HasFailed(), "a symbol could not be coded");

  MemoryUnpackIo Io(Packed, StepFromKnob(In.Knobs[4]));
  auto Decoder = std::make_unique<Unpacker>(&Io);
  Decoder->Init();
  Decoder->SetTargetSize(int64_t(In.Data.size()));
  Decoder->DecodeFile(29, false);
  FuzzCheck(Decoder->GetLastEnd() == UNPACK_END_OF_ENTRY, "the entry did not end with its code");
  FuzzCheck(Io.Output == In.Data, "the filtered entry came back different");
  return 0;
}
