#pragma once
// The DOS code pages of the Linux build's OEM conversions, and the choice of one from the
// locale, as Windows pairs an OEM code page with a language.

#include <cstdint>

struct CodePageTable {
  uint32_t CodePage;
  // Unicode of the bytes 0x80 to 0xFF; 0xFFFD where the code page has no character.
  const uint16_t* High;
};

// The table of a supported code page (437, 737, 850, 852, 857, 866), or null.
[[nodiscard]] const CodePageTable* FindCodePage(uint32_t CodePage);

// The OEM code page for a locale name such as "ru_RU.UTF-8" (language, then territory):
// 866 for Cyrillic languages, 850 for Western European ones (and English outside the United
// States), 852 for Central European, 737 for Greek, 857 for Turkish, otherwise 437.
[[nodiscard]] uint32_t OemCodePageForLocale(const char* Locale);
// The code page in use: chosen at first use from LC_ALL, LC_CTYPE or LANG.
[[nodiscard]] uint32_t ActiveOemCodePage();
// Uses another supported code page (tests, and a locale set later). False when unsupported.
[[nodiscard]] bool UseOemCodePage(uint32_t CodePage);
