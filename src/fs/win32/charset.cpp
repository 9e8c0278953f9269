// Character conversions on Windows, through the system's code pages.
#include "fs/charset.h"

#include "base/bounded_string.h"
#include "fs/win32/wide_names.h"
#include "fs/win32/windows_api.h"

namespace {

// Bytes to compare of a string given with a count: up to its terminator at most.
int CountedLength(const char* S, size_t Count) {
  const size_t Length = BoundedLength(S, Count);
  return Length > 0x7FFFFFFF ? 0x7FFFFFFF : int(Length);
}

} // namespace

void InitLeadBytes() {
  LeadByteTable = LeadBytes();
  CPINFO Info;
  if (GetCPInfo(CP_ACP, &Info)) LeadByteTable.DbcsMode = Info.MaxCharSize > 1;
  if (GetACP() == CP_UTF8) {
    // A UTF-8 ANSI code page has no DBCS lead bytes; step by its sequences instead.
    for (int C = 0xC2; C <= 0xF4; C++)
      LeadByteTable.IsLead[C] = true;
    LeadByteTable.Utf8 = true;
    return;
  }
  for (int C = 0; C < 256; C++)
    LeadByteTable.IsLead[C] = IsDBCSLeadByte(BYTE(C)) != 0;
}

void OemToAnsi(const char* Source, char* Dest, size_t Capacity) {
  if (Capacity == 0) return;
  const DWORD Length = DWORD(BoundedLength(Source, Capacity - 1));
  OemToCharBuffA(Source, Dest, Length);
  Dest[Length] = 0;
}

void AnsiToOem(const char* Source, char* Dest, size_t Capacity) {
  if (Capacity == 0) return;
  const DWORD Length = DWORD(BoundedLength(Source, Capacity - 1));
  CharToOemBuffA(Source, Dest, Length);
  Dest[Length] = 0;
}

uint8_t UpperAnsiChar(uint8_t C) {
  // The single-character form takes the byte in place of a pointer: 0 would be a null one.
  if (C == 0) return 0;
  return uint8_t(uintptr_t(CharUpperA(reinterpret_cast<LPSTR>(uintptr_t(C)))));
}

uint8_t UpperOemChar(uint8_t C) {
  char Byte = char(C);
  OemToCharBuffA(&Byte, &Byte, 1);
  Byte = char(UpperAnsiChar(uint8_t(Byte)));
  CharToOemBuffA(&Byte, &Byte, 1);
  return uint8_t(Byte);
}

bool ToWide(const char* Source, WideChar* Dest, size_t Capacity) {
  if (Capacity == 0) return false;
  const int Units = int(Capacity > 0x7FFFFFFF ? 0x7FFFFFFF : Capacity);
  if (MultiByteToWideChar(CP_ACP, 0, Source, -1, AsWindows(Dest), Units) != 0) return true;
  Dest[0] = 0;
  return false;
}

bool ToNarrow(const WideChar* Source, char* Dest, size_t Capacity) {
  if (Capacity == 0) return false;
  const int Bytes = int(Capacity > 0x7FFFFFFF ? 0x7FFFFFFF : Capacity);
  // No best-fit mapping: a fullwidth backslash or quote must not turn into a real one. The
  // UTF-8 code page takes no flags.
  const DWORD Flags = GetACP() == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  if (WideCharToMultiByte(CP_ACP, Flags, AsWindows(Source), -1, Dest, Bytes, nullptr, nullptr) != 0)
    return true;
  Dest[0] = 0;
  return false;
}

int CompareNoCase(const char* A, const char* B) {
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, A, -1, B, -1) - 2;
}

int CompareNoCaseN(const char* A, const char* B, size_t Count) {
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, A,
                        CountedLength(A, Count), B, CountedLength(B, Count)) -
         2;
}
