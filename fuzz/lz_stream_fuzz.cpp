// The Unpacker on an arbitrary stream: code tables, LZ symbols, filter records, and PPM blocks
// where a block header asks for them. Knobs: the refill step, the target size and the version.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  BeginFuzzInput();
  FuzzInput In;
  if (!SplitInput(Data, Size, 3, 1, In)) return 0;
  const int64_t Target = int64_t(In.Knobs[1] * FUZZ_MAX_OUTPUT / 256 + In.Knobs[2]);
  const uint32_t Version = (In.Knobs[2] & 1) != 0 ? 36 : 29;
  DecodeInStepsAndWhole(In.Data, StepFromKnob(In.Knobs[0]), Target, Version);
  return 0;
}
