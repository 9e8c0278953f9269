// The system half of TimeValue on Windows. Local time and UTC convert with the bias in force
// at the time of the conversion (FileTimeToLocalFileTime, LocalFileTimeToFileTime).
#include "fs/file_time.h"
#include "fs/win32/wide_names.h"

void TimeValue::FromFileTime(FileTime Utc) {
  const FILETIME UtcTime = ToWindows(Utc);
  FILETIME Local;
  SYSTEMTIME Fields;
  if (!FileTimeToLocalFileTime(&UtcTime, &Local) || !FileTimeToSystemTime(&Local, &Fields)) {
    Clear();
    return;
  }
  Year = Fields.wYear;
  Month = Fields.wMonth;
  Day = Fields.wDay;
  Hour = Fields.wHour;
  Minute = Fields.wMinute;
  Second = Fields.wSecond;
  // The milliseconds and everything below them, in 100-ns units.
  Fields.wMilliseconds = 0;
  FILETIME WholeSeconds;
  SystemTimeToFileTime(&Fields, &WholeSeconds);
  Fraction = int32_t(Local.dwLowDateTime - WholeSeconds.dwLowDateTime);
}

bool TimeValue::ToFileTime(FileTime& Out) const {
  Out = 0;
  if (!IsValidCalendarTime(*this)) return false;
  SYSTEMTIME Fields{};
  Fields.wYear = WORD(Year);
  Fields.wMonth = WORD(Month);
  Fields.wDay = WORD(Day);
  Fields.wHour = WORD(Hour);
  Fields.wMinute = WORD(Minute);
  Fields.wSecond = WORD(Second);
  FILETIME Local;
  if (!SystemTimeToFileTime(&Fields, &Local)) return false;
  const FILETIME WithFraction = ToWindows(FromWindows(Local) + FileTime(Fraction));
  FILETIME Utc;
  if (!LocalFileTimeToFileTime(&WithFraction, &Utc)) return false;
  Out = FromWindows(Utc);
  return true;
}
