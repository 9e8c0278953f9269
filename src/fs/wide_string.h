#pragma once
// Primitives on zero-terminated UTF-16 strings (copying and appending are the bounded ones of
// base/bounded_string.h; the length is WideLength of base/wide.h).

#include "base/wide.h"

#include <cstdint>

[[nodiscard]] const WideChar* WideFindChar(const WideChar* S, WideChar C);
[[nodiscard]] WideChar* WideFindChar(WideChar* S, WideChar C);
[[nodiscard]] const WideChar* WideFindLastChar(const WideChar* S, WideChar C);
[[nodiscard]] WideChar* WideFindLastChar(WideChar* S, WideChar C);
// The first unit that is one of Set, or null.
[[nodiscard]] const WideChar* WideFindAnyOf(const WideChar* S, const WideChar* Set);
// The decimal value of the leading digits "0" to "9" (0 when there are none).
[[nodiscard]] uint32_t WideToNumber(const WideChar* S);
// The same for narrow strings.
[[nodiscard]] uint32_t NarrowToNumber(const char* S);
