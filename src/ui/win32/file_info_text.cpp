#include "ui/win32/file_info_text.h"

#include "base/format.h"
#include "base/message_id.h"
#include "base/report.h"
#include "fs/file_time.h"

namespace {

constexpr int DATE_TEXT_CAPACITY = 50;
constexpr int SEPARATOR_CAPACITY = 100;

// The first character of the user locale's thousands separator, read at the first use.
bool SeparatorRead = false;
char KnownSeparator = 0;

} // namespace

void FormatNumberWith(int32_t Value, char Separator, char (&Out)[NUMBER_TEXT_CAPACITY]) {
  char Digits[NUMBER_TEXT_CAPACITY];
  FormatText(Digits, sizeof Digits, "%d", int(Value));
  char Thousands[2] = {Separator, 0}; // empty for 0
  char Decimal[] = ".";
  NUMBERFMTA Format{};
  Format.NumDigits = 0;
  Format.LeadingZero = 0;
  Format.Grouping = 3;
  Format.lpDecimalSep = Decimal;
  Format.lpThousandSep = Thousands;
  Format.NegativeOrder = 0;
  // Without a leading zero some systems give nothing at all for 0: the digits then stand as
  // they are, as they do when the system cannot format the number.
  if (GetNumberFormatA(LOCALE_USER_DEFAULT, 0, Digits, &Format, Out, int(NUMBER_TEXT_CAPACITY)) ==
          0 ||
      Out[0] == 0)
    FormatText(Out, NUMBER_TEXT_CAPACITY, "%s", Digits);
}

void FormatNumber(int32_t Value, char (&Out)[NUMBER_TEXT_CAPACITY]) {
  if (!SeparatorRead) {
    char Separator[SEPARATOR_CAPACITY] = "";
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, Separator, SEPARATOR_CAPACITY) == 0)
      Separator[0] = 0;
    KnownSeparator = Separator[0];
    SeparatorRead = true;
  }
  FormatNumberWith(Value, KnownSeparator, Out);
}

void FormatSizeText(uint32_t Size, char (&Out)[FILE_INFO_TEXT_CAPACITY]) {
  char Number[NUMBER_TEXT_CAPACITY];
  FormatNumber(int32_t(Size), Number);
  FormatText(Out, FILE_INFO_TEXT_CAPACITY, "%s %s", Number, LoadMessage(MSG_BYTES));
}

void FormatDateText(const SYSTEMTIME& Time, char (&Out)[FILE_INFO_TEXT_CAPACITY]) {
  char Date[DATE_TEXT_CAPACITY] = "";
  char Clock[DATE_TEXT_CAPACITY] = "";
  if (GetDateFormatA(LOCALE_USER_DEFAULT, 0, &Time, nullptr, Date, DATE_TEXT_CAPACITY) == 0)
    Date[0] = 0;
  if (GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &Time, nullptr, Clock,
                     DATE_TEXT_CAPACITY) == 0)
    Clock[0] = 0;
  FormatText(Out, FILE_INFO_TEXT_CAPACITY, "%s %s %s", LoadMessage(MSG_MODIFIED_ON), Date, Clock);
}

SYSTEMTIME DosTimeToCalendar(uint32_t DosTime) {
  TimeValue Value;
  Value.FromDosTime(DosTime);
  SYSTEMTIME Time{};
  Time.wYear = WORD(Value.Year);
  Time.wMonth = WORD(Value.Month);
  Time.wDay = WORD(Value.Day);
  Time.wHour = WORD(Value.Hour);
  Time.wMinute = WORD(Value.Minute);
  Time.wSecond = WORD(Value.Second);
  return Time;
}

bool FileTimeToLocalCalendar(const FILETIME& Utc, SYSTEMTIME& Out) {
  FILETIME Local;
  return FileTimeToLocalFileTime(&Utc, &Local) != FALSE &&
         FileTimeToSystemTime(&Local, &Out) != FALSE;
}
