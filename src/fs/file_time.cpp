/*
 * Converts calendar times to and from the packed 32-bit DOS form, compares them and checks their
 * ranges. Ordering goes through ToUtc64, where a time that is unset or cannot be converted counts
 * as 0. Equality compares the fields directly and needs no conversion.
 */
#include "fs/file_time.h"

void TimeValue::FromDosTime(uint32_t DosTime) {
  // Seconds are stored halved, so a stored 29 means 58. Nothing is range-checked here: a month of
  // 0 or 15 passes through.
  Second = int32_t((DosTime & 0x1F) * 2);
  Minute = int32_t((DosTime >> 5) & 0x3F);
  Hour = int32_t((DosTime >> 11) & 0x1F);
  Day = int32_t((DosTime >> 16) & 0x1F);
  Month = int32_t((DosTime >> 21) & 0x0F);
  Year = int32_t(DosTime >> 25) + 1980;
  Fraction = 0;
}

uint32_t TimeValue::ToDosTime() const {
  // An odd second is rounded down, so 59 comes back as 58, and Fraction is dropped. Only the years
  // 1980 to 2107 fit the seven top bits.
  return uint32_t(Second / 2) | uint32_t(Minute) << 5 | uint32_t(Hour) << 11 | uint32_t(Day) << 16 |
         uint32_t(Month) << 21 | uint32_t(Year - 1980) << 25;
}

uint64_t TimeValue::ToUtc64() const {
  FileTime Utc = 0;
  if (!HasValue() || !ToFileTime(Utc)) return 0;
  return Utc;
}

bool TimeValue::Equals(const TimeValue& Other) const {
  return Year == Other.Year && Month == Other.Month && Day == Other.Day && Hour == Other.Hour &&
         Minute == Other.Minute && Second == Other.Second && Fraction == Other.Fraction;
}

bool TimeValue::IsLater(const TimeValue& Other) const {
  const uint64_t Mine = ToUtc64();
  const uint64_t Theirs = Other.ToUtc64();
  // The high halves compare as signed numbers, the low halves as unsigned ones.
  const int32_t MineHigh = int32_t(uint32_t(Mine >> 32));
  const int32_t TheirsHigh = int32_t(uint32_t(Theirs >> 32));
  if (MineHigh != TheirsHigh) return MineHigh > TheirsHigh;
  return uint32_t(Mine) > uint32_t(Theirs);
}

bool TimeValue::IsLaterOrEqual(const TimeValue& Other) const {
  return IsLater(Other) || Equals(Other);
}

bool IsValidCalendarTime(const TimeValue& Time) {
  // Month has to be checked before it serves as an index into DAYS.
  if (Time.Year < 1601 || Time.Year > 30827 || Time.Month < 1 || Time.Month > 12) return false;
  static constexpr int8_t DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // By this rule 2000 and 2024 are leap years and 1900 is not.
  const bool Leap = (Time.Year % 4 == 0 && Time.Year % 100 != 0) || Time.Year % 400 == 0;
  const int32_t MonthDays = DAYS[Time.Month - 1] + (Time.Month == 2 && Leap ? 1 : 0);
  return Time.Day >= 1 && Time.Day <= MonthDays && Time.Hour >= 0 && Time.Hour <= 23 &&
         Time.Minute >= 0 && Time.Minute <= 59 && Time.Second >= 0 && Time.Second <= 59 &&
         Time.Fraction >= 0 && Time.Fraction <= 9999999;
}
