/*
 * Scans zero-terminated strings unit by unit. The overloads for writable strings run the const
 * search and cast the result back, which is sound because their argument was writable.
 */
#include "fs/wide_string.h"

// The terminator is not searched, so looking for 0 gives null.
const WideChar* WideFindChar(const WideChar* S, WideChar C) {
  for (; *S != 0; S++)
    if (*S == C) return S;
  return nullptr;
}

WideChar* WideFindChar(WideChar* S, WideChar C) {
  return const_cast<WideChar*>(WideFindChar(static_cast<const WideChar*>(S), C));
}

const WideChar* WideFindLastChar(const WideChar* S, WideChar C) {
  const WideChar* Found = nullptr;
  for (; *S != 0; S++)
    if (*S == C) Found = S;
  return Found;
}

WideChar* WideFindLastChar(WideChar* S, WideChar C) {
  return const_cast<WideChar*>(WideFindLastChar(static_cast<const WideChar*>(S), C));
}

const WideChar* WideFindAnyOf(const WideChar* S, const WideChar* Set) {
  for (; *S != 0; S++)
    if (WideFindChar(Set, *S) != nullptr) return S;
  return nullptr;
}

// Stops at the first other character, so "12a3" gives 12; values beyond 32 bits wrap around.
uint32_t WideToNumber(const WideChar* S) {
  uint32_t Value = 0;
  for (; *S >= '0' && *S <= '9'; S++)
    Value = Value * 10 + uint32_t(*S - '0');
  return Value;
}

uint32_t NarrowToNumber(const char* S) {
  uint32_t Value = 0;
  for (; *S >= '0' && *S <= '9'; S++)
    Value = Value * 10 + uint32_t(*S - '0');
  return Value;
}
