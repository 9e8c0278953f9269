#pragma once
// The Windows code pages a translation can be written in for the Windows stub, whose texts are
// in the system's ANSI code page: the single-byte pages 1250 to 1257.

#include <cstdint>
#include <string>

[[nodiscard]] bool IsSupportedCodePage(uint32_t CodePage);
// The byte of Character in the code page; false when the page has no such character.
[[nodiscard]] bool EncodeCharacter(uint32_t CodePage, char32_t Character, char& Byte);
// "1250, 1251, ...", for messages.
[[nodiscard]] std::string SupportedCodePages();
