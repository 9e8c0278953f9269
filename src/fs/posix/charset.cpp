// Character conversions on Linux: narrow strings are UTF-8, OEM strings are in the DOS code
// page chosen from the locale, and case rules are those of fs/posix/unicode.
#include "fs/charset.h"

#include "base/heap.h"
#include "base/report.h"
#include "fs/posix/code_pages.h"
#include "fs/posix/unicode.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr uint8_t NO_OEM_FORM = '?';

uint32_t OemToCodePoint(const CodePageTable& Table, uint8_t C) {
  return C < 0x80 ? C : Table.High[C - 0x80];
}

// The OEM byte of a code point, or 0 when the code page has none.
uint8_t CodePointToOem(const CodePageTable& Table, uint32_t C) {
  if (C < 0x80) return uint8_t(C);
  for (int I = 0; I < 128; I++)
    if (Table.High[I] == C && C != 0xFFFD) return uint8_t(0x80 + I);
  return 0;
}

const CodePageTable& OemTable() {
  return *FindCodePage(ActiveOemCodePage());
}

void ConvertOemToUtf8(const char* Source, char* Dest, size_t Capacity) {
  const CodePageTable& Table = OemTable();
  size_t Out = 0;
  for (const uint8_t* P = reinterpret_cast<const uint8_t*>(Source); *P != 0; P++) {
    const uint32_t C = OemToCodePoint(Table, *P);
    const size_t Size = Utf8Size(C);
    if (Out + Size >= Capacity) break;
    EncodeUtf8(C, Dest + Out);
    Out += Size;
  }
  Dest[Out] = 0;
}

// Case-folded comparison of at most Limit bytes of each string.
int CompareFolded(const char* A, const char* B, size_t Limit) {
  const char* EndA = A;
  const char* EndB = B;
  while (size_t(EndA - A) < Limit && *EndA != 0)
    EndA++;
  while (size_t(EndB - B) < Limit && *EndB != 0)
    EndB++;
  while (A < EndA && B < EndB) {
    uint32_t CA;
    uint32_t CB;
    const char* NextA = DecodeUtf8(A, CA);
    const char* NextB = DecodeUtf8(B, CB);
    // A sequence cut by the limit counts byte by byte.
    if (NextA > EndA) CA = INVALID_UTF8_BYTE + uint8_t(*A), NextA = A + 1;
    if (NextB > EndB) CB = INVALID_UTF8_BYTE + uint8_t(*B), NextB = B + 1;
    CA = UpperCodePoint(CA);
    CB = UpperCodePoint(CB);
    if (CA != CB) return CA < CB ? -1 : 1;
    A = NextA;
    B = NextB;
  }
  if (A < EndA) return 1;
  return B < EndB ? -1 : 0;
}

} // namespace

void InitLeadBytes() {
  LeadByteTable = LeadBytes();
  for (int C = 0xC2; C <= 0xF4; C++)
    LeadByteTable.IsLead[C] = true;
  LeadByteTable.DbcsMode = true;
  LeadByteTable.Utf8 = true;
}

void OemToAnsi(const char* Source, char* Dest, size_t Capacity) {
  if (Capacity == 0) return;
  // The UTF-8 form is longer than the OEM one, so an in-place conversion needs a copy.
  const size_t Length = std::strlen(Source);
  const uintptr_t DestStart = reinterpret_cast<uintptr_t>(Dest);
  const uintptr_t SourceStart = reinterpret_cast<uintptr_t>(Source);
  if (DestStart < SourceStart + Length + 1 && SourceStart < DestStart + Capacity) {
    char* Copy = static_cast<char*>(AllocateMemory(Length + 1));
    if (Copy == nullptr) ReportMemoryError();
    std::memcpy(Copy, Source, Length + 1);
    ConvertOemToUtf8(Copy, Dest, Capacity);
    FreeMemory(Copy);
    return;
  }
  ConvertOemToUtf8(Source, Dest, Capacity);
}

void AnsiToOem(const char* Source, char* Dest, size_t Capacity) {
  if (Capacity == 0) return;
  // Never longer than the UTF-8 source, so Dest may be Source.
  const CodePageTable& Table = OemTable();
  size_t Out = 0;
  for (const char* P = Source; *P != 0 && Out + 1 < Capacity;) {
    uint32_t C;
    P = DecodeUtf8(P, C);
    const uint8_t Oem = CodePointToOem(Table, C);
    Dest[Out++] = char(Oem != 0 ? Oem : NO_OEM_FORM);
  }
  Dest[Out] = 0;
}

uint8_t UpperOemChar(uint8_t C) {
  const CodePageTable& Table = OemTable();
  const uint8_t Upper = CodePointToOem(Table, UpperCodePoint(OemToCodePoint(Table, C)));
  return Upper != 0 ? Upper : C;
}

uint8_t UpperAnsiChar(uint8_t C) {
  return C >= 'a' && C <= 'z' ? uint8_t(C - 0x20) : C;
}

bool ToWide(const char* Source, WideChar* Dest, size_t Capacity) {
  size_t Out = 0;
  for (const char* P = Source; *P != 0;) {
    uint32_t C;
    P = DecodeUtf8(P, C);
    if (C >= INVALID_UTF8_BYTE) C = 0xFFFD;
    const size_t Units = C > 0xFFFF ? 2 : 1;
    if (Out + Units >= Capacity) {
      if (Capacity != 0) Dest[0] = 0;
      return false;
    }
    if (Units == 2) {
      Dest[Out++] = WideChar(0xD800 + ((C - 0x10000) >> 10));
      Dest[Out++] = WideChar(0xDC00 + (C & 0x3FF));
    } else {
      Dest[Out++] = WideChar(C);
    }
  }
  if (Capacity == 0) return false;
  Dest[Out] = 0;
  return true;
}

bool ToNarrow(const WideChar* Source, char* Dest, size_t Capacity) {
  size_t Out = 0;
  for (const WideChar* P = Source; *P != 0; P++) {
    uint32_t C = *P;
    if (C >= 0xD800 && C <= 0xDBFF && P[1] >= 0xDC00 && P[1] <= 0xDFFF) {
      C = 0x10000 + ((C - 0xD800) << 10) + (P[1] - 0xDC00);
      P++;
    } else if (C >= 0xD800 && C <= 0xDFFF) {
      C = 0xFFFD; // a lone surrogate has no UTF-8 form
    }
    const size_t Size = Utf8Size(C);
    if (Out + Size >= Capacity) {
      if (Capacity != 0) Dest[0] = 0;
      return false;
    }
    EncodeUtf8(C, Dest + Out);
    Out += Size;
  }
  if (Capacity == 0) return false;
  Dest[Out] = 0;
  return true;
}

int CompareNoCase(const char* A, const char* B) {
  return CompareFolded(A, B, SIZE_MAX);
}

int CompareNoCaseN(const char* A, const char* B, size_t Count) {
  return CompareFolded(A, B, Count);
}
