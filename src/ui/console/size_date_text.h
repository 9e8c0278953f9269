#pragma once
// The size and date lines of the replace question: a size with its digits grouped by the
// locale's thousands separator and the word for "bytes", and "modified on" with the locale's
// short date and the time without seconds.

#include "base/bounded_string.h"
#include "fs/file_time.h"

#include <cstdint>
#include <locale.h>

using FactText = BoundedString<char, 160>;

// The digits of Value in groups of three, Separator (possibly empty) between the groups.
void FormatGroupedNumber(uint64_t Value, const char* Separator, FactText& Out);

// "SIZE WORD", the size grouped as above ("1,234,567 bytes").
void FormatSizeText(uint64_t Size, const char* Separator, const char* BytesWord, FactText& Out);

// An archived MS-DOS time as it is stored (no time zone). False when it is no calendar time
// (month 0, hour 24, February 30 ...): the question then shows no date for it.
[[nodiscard]] bool ArchivedTime(uint32_t DosTime, TimeValue& Time);

// "WORDS DATE TIME": the date in the short format of Locale, the time as hours and minutes.
void FormatModifiedText(const TimeValue& Time, const char* ModifiedWords, locale_t Locale,
                        FactText& Out);

// The user's formats (from LC_ALL, LC_NUMERIC, LC_TIME, LANG) as a locale object, the "C"
// formats when those name no installed locale; null only when out of memory, which the
// functions here take as "C". The caller frees it with freelocale.
[[nodiscard]] locale_t OpenUserLocale();

// The first character of the locale's thousands separator (empty in the "C" locale).
void ThousandsSeparator(locale_t Locale, BoundedString<char, 8>& Out);
