#pragma once
// File times. All times travel through the system as TimeValue, a broken-down local time
// (the time zone of the machine that runs the system) with a 100-nanosecond fraction. The
// system's own form is FileTime: 100-nanosecond intervals since 1601-01-01 UTC, the layout of
// the Windows FILETIME, which the Linux build produces from and turns back into timespecs.

#include <cstdint>

using FileTime = uint64_t;

struct TimeValue {
  int32_t Year = 0; // full year; 0 means not set
  int32_t Month = 0;
  int32_t Day = 0;
  int32_t Hour = 0;
  int32_t Minute = 0;
  int32_t Second = 0;
  int32_t Fraction = 0; // part of the second in 100-ns units, 0 to 9,999,999

  void Clear() { *this = TimeValue(); }
  [[nodiscard]] bool HasValue() const { return Year != 0; }

  // The 32-bit MS-DOS date and time: bits 0-4 seconds / 2, 5-10 minutes, 11-15 hours,
  // 16-20 day, 21-24 month, 25-31 years since 1980. Fields are stored without masking.
  void FromDosTime(uint32_t DosTime);
  [[nodiscard]] uint32_t ToDosTime() const;

  // UTC file time to local broken-down time. A value the system cannot convert clears it.
  void FromFileTime(FileTime Utc);
  // Local broken-down time to UTC. Fields that are not a valid calendar time (possible for
  // MS-DOS values read from an archive) give false and Out = 0: the time counts as not set.
  [[nodiscard]] bool ToFileTime(FileTime& Out) const;
  // 0 when not set or not convertible, otherwise ToFileTime.
  [[nodiscard]] uint64_t ToUtc64() const;

  [[nodiscard]] bool Equals(const TimeValue& Other) const;
  [[nodiscard]] bool IsLater(const TimeValue& Other) const;
  [[nodiscard]] bool IsLaterOrEqual(const TimeValue& Other) const;
};

// Field checks shared by both platforms' ToFileTime: Gregorian date from 1601 on, hour, minute,
// second and fraction in range.
[[nodiscard]] bool IsValidCalendarTime(const TimeValue& Time);
