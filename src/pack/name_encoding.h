#pragma once
// The two Unicode forms of a name field: UTF-8 (a field without a zero byte), and the narrow
// name followed by a zero byte and the wide name encoded against it (archive/entry_name.h).

#include <cstdint>
#include <string>
#include <vector>

// UTF-16 to UTF-8; an unpaired surrogate is written as its three-byte form.
[[nodiscard]] std::string WideToUtf8(const std::u16string& Wide);
// UTF-8 to UTF-16 (the inverse of WideToUtf8 on its output; stops at a malformed byte).
[[nodiscard]] std::u16string Utf8ToWideString(const std::string& Utf8);

// The encoded wide name: a common high byte, then flag bytes and units, with runs of units
// that repeat the narrow name's bytes at the same positions (plainly or plus a correction).
[[nodiscard]] std::vector<uint8_t> EncodeWideName(const std::string& Narrow,
                                                  const std::u16string& Wide);
