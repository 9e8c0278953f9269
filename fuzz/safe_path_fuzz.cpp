// The property that keeps extraction inside the destination: SafeRelativePart and its wide
// twin give a suffix of the archived path that is not rooted, has no drive and no ".."
// component (either separator), whatever the path. The input is the path as bytes (narrow)
// and as little-endian UTF-16 units (wide), up to its first terminator.
#include "base/bounded_string.h"
#include "base/wide.h"
#include "fs/path.h"
#include "fuzz_support.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

template <typename Char> void CheckRelative(const Char* Path, size_t Length, const Char* Result) {
  FuzzCheck(Result >= Path && Result <= Path + Length, "the result is not a suffix of the path");
  FuzzCheck(!IsSeparator(uint32_t(Result[0])), "the result is rooted");
  FuzzCheck(Result[0] == 0 || Result[1] != ':', "the result has a drive");
  const Char* Component = Result;
  for (const Char* P = Result;; P++) {
    if (*P == 0 || IsSeparator(uint32_t(*P))) {
      FuzzCheck(!(P - Component == 2 && Component[0] == '.' && Component[1] == '.'),
                "the result has a \"..\" component");
      Component = P + 1;
    }
    if (*P == 0) break;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  BeginFuzzInput();
  const size_t Length = std::min(Size, PATH_CAPACITY * 2);
  std::vector<char> Narrow(Data, Data + Length);
  Narrow.push_back(0);
  Narrow.shrink_to_fit();
  const size_t NarrowLength = std::strlen(Narrow.data());
  char Out[PATH_CAPACITY];
  const char* Result = SafeRelativePart(Narrow.data(), Out);
  CheckRelative(Narrow.data(), NarrowLength, Result);
  FuzzCheck(std::strncmp(Out, Result, PATH_CAPACITY - 1) == 0, "the copy differs");

  std::vector<WideChar> Wide;
  for (size_t I = 0; I + 1 < Length; I += 2) {
    const WideChar Unit = WideChar(Data[I] | Data[I + 1] << 8);
    if (Unit == 0) break;
    Wide.push_back(Unit);
  }
  const size_t WideLength = Wide.size();
  Wide.push_back(0);
  Wide.shrink_to_fit();
  WideChar OutW[PATH_CAPACITY];
  const WideChar* ResultW = SafeRelativePartW(Wide.data(), OutW);
  CheckRelative(Wide.data(), WideLength, ResultW);
  return 0;
}
