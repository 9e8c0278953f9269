#pragma once
// UTF-8 and simple case mapping for the Linux build, whose narrow strings are UTF-8.

#include <cstddef>
#include <cstdint>

// Decodes one character at S (not at its terminator) and returns the byte after it. Bytes
// that do not form a valid sequence (stray continuations, overlong forms, surrogates, values
// above U+10FFFF, cut sequences) decode one at a time as INVALID_UTF8_BYTE + the byte.
constexpr uint32_t INVALID_UTF8_BYTE = 0x110000;
[[nodiscard]] const char* DecodeUtf8(const char* S, uint32_t& CodePoint);
// Bytes of the UTF-8 form of a code point (1 to 4).
[[nodiscard]] size_t Utf8Size(uint32_t CodePoint);
// Writes the UTF-8 form; Out has room for Utf8Size bytes.
void EncodeUtf8(uint32_t CodePoint, char* Out);
// The upper-case form of letters of the Latin, Greek and Cyrillic blocks (the letters of the
// DOS code pages); any other code point is its own upper case.
[[nodiscard]] uint32_t UpperCodePoint(uint32_t CodePoint);
