#pragma once
// The texts that describe a file in the replace question: its size with the user's thousands
// separator and "bytes", and its date and time in the user's short formats after
// "modified on".

#include <cstddef>
#include <cstdint>
#include <windows.h>

constexpr size_t NUMBER_TEXT_CAPACITY = 20;
constexpr size_t FILE_INFO_TEXT_CAPACITY = 128;

// Value in decimal, grouped by three with the first character of the user locale's thousands
// separator (read once), without decimals; a negative value in parentheses.
void FormatNumber(int32_t Value, char (&Out)[NUMBER_TEXT_CAPACITY]);
// The same with a given separator.
void FormatNumberWith(int32_t Value, char Separator, char (&Out)[NUMBER_TEXT_CAPACITY]);

// "<size> bytes": the low 32 bits of the size, through FormatNumber.
void FormatSizeText(uint32_t Size, char (&Out)[FILE_INFO_TEXT_CAPACITY]);
// "modified on <date> <time>" for a calendar time, without seconds. A time that the system
// cannot show leaves its part empty.
void FormatDateText(const SYSTEMTIME& Time, char (&Out)[FILE_INFO_TEXT_CAPACITY]);

// The MS-DOS date and time as calendar time, as stored: archives hold local time, so there is
// no time-zone conversion.
[[nodiscard]] SYSTEMTIME DosTimeToCalendar(uint32_t DosTime);
// A file's UTC last-write time in local calendar time. False when it cannot be converted.
[[nodiscard]] bool FileTimeToLocalCalendar(const FILETIME& Utc, SYSTEMTIME& Out);
