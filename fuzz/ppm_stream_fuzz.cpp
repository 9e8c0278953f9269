// The Unpacker on a stream that starts with a PPM block: the model, the range decoder and the
// escape protocol (literals, matches, runs, filter records, block switches). The first block's
// model memory is held to 16 MB so that one input stays cheap; later blocks ask what they like.
// Knobs as for lz_stream.
#include "fuzz_support.h"
#include "unpack/ppm_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  BeginFuzzInput();
  FuzzInput In;
  if (!SplitInput(Data, Size, 3, 2, In)) return 0;
  In.Data[0] |= PPM_HEADER_PPM;
  if ((In.Data[0] & PPM_HEADER_NEW_MODEL) != 0) In.Data[1] &= 0x0F;
  const int64_t Target = int64_t(In.Knobs[1] * FUZZ_MAX_OUTPUT / 256 + In.Knobs[2]);
  const uint32_t Version = (In.Knobs[2] & 1) != 0 ? 36 : 29;
  DecodeInStepsAndWhole(In.Data, StepFromKnob(In.Knobs[0]), Target, Version);
  return 0;
}
