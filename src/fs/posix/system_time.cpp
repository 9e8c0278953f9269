// The system half of TimeValue on Linux: local time by the zone rules of the date itself
// (localtime_r and mktime), as Linux programs show it.
#include "fs/posix/system_time.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

constexpr int64_t TICKS_PER_SECOND = 10000000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t EPOCH_DIFFERENCE = 11644473600;

} // namespace

FileTime ToFileTimeValue(const timespec& Time) {
  const int64_t Seconds = int64_t(Time.tv_sec) + EPOCH_DIFFERENCE;
  if (Seconds < 0) return 0;
  return FileTime(Seconds) * TICKS_PER_SECOND + FileTime(Time.tv_nsec / 100);
}

timespec ToTimespecOrOmit(const FileTime* Time) {
  timespec Result{};
  if (Time == nullptr) {
    Result.tv_nsec = UTIME_OMIT;
    return Result;
  }
  Result.tv_sec = time_t(int64_t(*Time / TICKS_PER_SECOND) - EPOCH_DIFFERENCE);
  Result.tv_nsec = long(*Time % TICKS_PER_SECOND) * 100;
  return Result;
}

void TimeValue::FromFileTime(FileTime Utc) {
  // Windows refuses values with the top bit set; so does this.
  if (Utc >= 0x8000000000000000ull) {
    Clear();
    return;
  }
  const time_t Seconds = time_t(int64_t(Utc / TICKS_PER_SECOND) - EPOCH_DIFFERENCE);
  tm Local{};
  if (localtime_r(&Seconds, &Local) == nullptr) {
    Clear();
    return;
  }
  Year = Local.tm_year + 1900;
  Month = Local.tm_mon + 1;
  Day = Local.tm_mday;
  Hour = Local.tm_hour;
  Minute = Local.tm_min;
  Second = Local.tm_sec;
  Fraction = int32_t(Utc % TICKS_PER_SECOND);
}

bool TimeValue::ToFileTime(FileTime& Out) const {
  Out = 0;
  if (!IsValidCalendarTime(*this)) return false;
  tm Local{};
  Local.tm_year = Year - 1900;
  Local.tm_mon = Month - 1;
  Local.tm_mday = Day;
  Local.tm_hour = Hour;
  Local.tm_min = Minute;
  Local.tm_sec = Second;
  Local.tm_isdst = -1;
  errno = 0;
  const time_t Seconds = mktime(&Local);
  if (Seconds == time_t(-1) && errno != 0) return false;
  const int64_t Since1601 = int64_t(Seconds) + EPOCH_DIFFERENCE;
  if (Since1601 < 0) return false;
  Out = FileTime(Since1601) * TICKS_PER_SECOND + FileTime(Fraction);
  return true;
}
