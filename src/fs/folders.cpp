/*
 * Creates the folders along a path from the outermost inward, because CreateFolder makes a single
 * level per call; one left-to-right scan cuts a prefix at each backslash, so a\b\c gives a, then
 * a\b, then the whole path unless SkipLast.
 */
#include "fs/folders.h"

#include "fs/charset.h"
#include "fs/path.h"

void CreateFolderPath(const char* Path, const WideChar* PathW, bool SkipLast) {
  const bool WideMode = PathW != nullptr && PathW[0] != 0;
  const char* P = Path;
  size_t I = 0;
  // The narrow side is exhausted at its end, or after a buffer's worth of bytes.
  auto NarrowExhausted = [&] {
    return P == nullptr || *P == 0 || P - Path >= ptrdiff_t(PATH_CAPACITY);
  };
  for (;;) {
    // The bound leaves room for the terminator at WidePrefix[I].
    if (WideMode ? I >= PATH_CAPACITY || PathW[I] == 0 : NarrowExhausted()) break;
    const bool AtBackslash = WideMode ? PathW[I] == '\\' : *P == '\\';
    if (AtBackslash) {
      WidePathBuffer WidePrefix;
      PathBuffer NarrowPrefix;
      if (WideMode) {
        for (size_t K = 0; K < I; K++)
          WidePrefix[K] = PathW[K];
        WidePrefix[I] = 0;
      }
      // The caller's own bytes are preferred; the wide prefix is converted once the narrow path
      // has run out.
      if (!NarrowExhausted()) {
        const size_t Length = size_t(P - Path);
        for (size_t K = 0; K < Length; K++)
          NarrowPrefix[K] = Path[K];
        NarrowPrefix[Length] = 0;
      } else if (!ToNarrow(WidePrefix, NarrowPrefix.Data(), PATH_CAPACITY)) {
        NarrowPrefix.Clear();
      }
      (void)CreateFolder(NarrowPrefix, WideMode ? WidePrefix.Data() : nullptr, 0);
    }
    I++;
    if (!NarrowExhausted()) P = NextChar(P);
  }
  if (SkipLast) return;
  // WideMode means a non-empty wide path, so the index minus one stays in range.
  const uint32_t Last = Path != nullptr ? uint8_t(*LastCharPos(Path))
                        : WideMode      ? PathW[WideLength(PathW) - 1]
                                        : 0;
  if (Last != 0 && !IsSeparator(Last)) (void)CreateFolder(Path, PathW, 0);
}
