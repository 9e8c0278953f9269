#include "ui/console/size_date_text.h"

#include <ctime>
#include <langinfo.h>

void FormatGroupedNumber(uint64_t Value, const char* Separator, FactText& Out) {
  char Digits[24];
  size_t Count = 0;
  do {
    Digits[Count++] = char('0' + Value % 10);
    Value /= 10;
  } while (Value != 0);
  Out.Clear();
  for (size_t I = Count; I-- > 0;) {
    Out.Append(Digits[I]);
    if (I > 0 && I % 3 == 0) Out.Append(Separator);
  }
}

void FormatSizeText(uint64_t Size, const char* Separator, const char* BytesWord, FactText& Out) {
  FormatGroupedNumber(Size, Separator, Out);
  Out.Append(' ');
  Out.Append(BytesWord);
}

bool ArchivedTime(uint32_t DosTime, TimeValue& Time) {
  Time.FromDosTime(DosTime);
  return IsValidCalendarTime(Time);
}

void FormatModifiedText(const TimeValue& Time, const char* ModifiedWords, locale_t Locale,
                        FactText& Out) {
  tm Calendar{};
  Calendar.tm_year = Time.Year - 1900;
  Calendar.tm_mon = Time.Month - 1;
  Calendar.tm_mday = Time.Day;
  Calendar.tm_hour = Time.Hour;
  Calendar.tm_min = Time.Minute;
  Calendar.tm_sec = Time.Second;
  char Date[64];
  char Clock[16];
  // Without a locale object (out of memory) the program's own formats, those of "C".
  const size_t DateLength =
      Locale != locale_t(0)
          ? strftime_l(Date, sizeof Date, nl_langinfo_l(D_FMT, Locale), &Calendar, Locale)
          : strftime(Date, sizeof Date, nl_langinfo(D_FMT), &Calendar);
  if (DateLength == 0) Date[0] = 0;
  if (strftime(Clock, sizeof Clock, "%H:%M", &Calendar) == 0) Clock[0] = 0;
  Out.Assign(ModifiedWords);
  Out.Append(' ');
  Out.Append(Date);
  Out.Append(' ');
  Out.Append(Clock);
}

locale_t OpenUserLocale() {
  const int Categories = LC_NUMERIC_MASK | LC_TIME_MASK;
  locale_t Locale = newlocale(Categories, "", locale_t(0));
  return Locale != locale_t(0) ? Locale : newlocale(Categories, "C", locale_t(0));
}

void ThousandsSeparator(locale_t Locale, BoundedString<char, 8>& Out) {
  Out.Clear();
  const char* Separator =
      Locale != locale_t(0) ? nl_langinfo_l(THOUSEP, Locale) : nl_langinfo(THOUSEP);
  if (Separator == nullptr || *Separator == 0) return;
  // One character, as the Windows side keeps one.
  Out.Append(*Separator);
  for (const char* P = Separator + 1; (uint8_t(*P) & 0xC0) == 0x80; P++)
    Out.Append(*P);
}
