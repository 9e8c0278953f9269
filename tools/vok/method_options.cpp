#include "method_options.h"

#include "pack/ppm_encoder.h"

namespace {

// A whole number from Low to High; a usage error otherwise.
int NumberValue(ArgReader& Args, const std::string& Name, int Low, int High) {
  const std::string Text = Args.Value().Narrow;
  // Four digits are more than any of these takes, and cannot overflow.
  bool Valid = !Text.empty() && Text.size() <= 4;
  int Value = 0;
  for (size_t I = 0; Valid && I < Text.size(); I++) {
    Valid = Text[I] >= '0' && Text[I] <= '9';
    Value = Value * 10 + (Text[I] - '0');
  }
  if (!Valid || Value < Low || Value > High)
    Args.Error(Name + " takes a number from " + std::to_string(Low) + " to " +
               std::to_string(High));
  return Value;
}

} // namespace

bool TakeMethodOption(ArgReader& Args, const std::string& Name, BuildSettings& Settings) {
  if (Name == "--ppm") {
    Settings.Method = MethodKind::PPM;
    if (!Settings.LevelGiven || Settings.Level == 0) Settings.Level = 5;
  } else if (Name == "--lz") {
    Settings.Method = MethodKind::LZ;
  } else if (Name == "--ppm-order") {
    // The block header holds 2 to 16 exactly, and from there on every third order up to 64.
    Settings.PpmOrder = PpmExpressibleOrder(NumberValue(Args, Name, 2, 64));
  } else if (Name == "--ppm-mem") {
    Settings.PpmMemoryMb = uint32_t(NumberValue(Args, Name, 1, 256));
  } else {
    return false;
  }
  return true;
}
