#pragma once
// Character conversions between the four encodings names arrive in: the OEM code page, the
// narrow code page of the machine, UTF-16 and UTF-8; the character step every narrow scan
// uses; and the case-insensitive comparison.
//
// Windows: narrow = the ANSI code page (possibly double-byte), conversions through the system.
// Linux: narrow = UTF-8; OEM = a DOS code page chosen from the locale (437 by default, 850,
// 852, 737, 857 or 866 by language).
//
// Conversions of names to the narrow form never use best-fit mapping, so that a look-alike
// character (a fullwidth backslash, slash or quote) cannot become a separator or a quote:
// characters without a narrow form become the default character instead.

#include "base/wide.h"

#include <cstddef>
#include <cstdint>

// Which bytes start a multi-byte character of the narrow code page.
struct LeadBytes {
  bool IsLead[256] = {};
  // The narrow code page has characters longer than one byte.
  bool DbcsMode = false;
  // Narrow strings are UTF-8: a lead byte is followed by continuation bytes only, as many as
  // it announces. Otherwise a lead byte is followed by one trail byte of any value but 0.
  bool Utf8 = false;
};
// Filled once at start-up by InitLeadBytes, before any narrow string is scanned.
extern LeadBytes LeadByteTable;
void InitLeadBytes();

// The next character; never steps over the terminator (a lead byte directly before it counts
// as a character of one byte).
[[nodiscard]] const char* NextChar(const char* P);
[[nodiscard]] char* NextChar(char* P);
// First or last occurrence of the byte at the start of a character, or null.
[[nodiscard]] const char* FindCharDbcs(const char* S, char C);
[[nodiscard]] char* FindCharDbcs(char* S, char C);
[[nodiscard]] const char* FindLastCharDbcs(const char* S, char C);
[[nodiscard]] char* FindLastCharDbcs(char* S, char C);

// The Windows headers define OemToAnsi and AnsiToOem as macros; Windows sources include
// fs/win32/windows_api.h rather than <windows.h> to keep these names.
#undef OemToAnsi
#undef AnsiToOem

// OEM to narrow; Dest may be Source. At most Capacity - 1 bytes and a terminator (on Linux the
// narrow form may be longer than the OEM one; what does not fit is cut at a character).
void OemToAnsi(const char* Source, char* Dest, size_t Capacity);
// Narrow to OEM; Dest may be Source. Characters without an OEM form become "?".
void AnsiToOem(const char* Source, char* Dest, size_t Capacity);
// OemToAnsi into one static buffer of 1024 bytes, overwritten by every call.
[[nodiscard]] const char* OemToAnsiStatic(const char* Source);
// The upper-case form of one OEM byte (the byte itself when it has none).
[[nodiscard]] uint8_t UpperOemChar(uint8_t C);
// The upper-case form of one narrow byte, as CharUpperA gives it for a single character (on
// Linux ASCII letters only: other bytes are parts of UTF-8 sequences).
[[nodiscard]] uint8_t UpperAnsiChar(uint8_t C);

// Narrow to UTF-16, terminator included; Capacity in units. False (and Dest empty) when the
// result does not fit or the system fails.
[[nodiscard]] bool ToWide(const char* Source, WideChar* Dest, size_t Capacity);
// UTF-16 to narrow, terminator included; Capacity in bytes. Characters without a narrow form
// become the default character. False (and Dest empty) when the result does not fit.
[[nodiscard]] bool ToNarrow(const WideChar* Source, char* Dest, size_t Capacity);
// UTF-8 to UTF-16, Capacity in units including the terminator. Stops at the first byte that
// cannot start or continue a sequence, and where the room ends (a surrogate pair is never
// split); keeps what was decoded before.
void Utf8ToWide(const char* Source, WideChar* Dest, size_t Capacity);
// Each of at most Count units as its low byte and then its high byte; stops after unit 0.
void WideToBytes(const WideChar* Source, uint8_t* Dest, size_t Count);
// Each of at most Count units from a low and a high byte; stops after unit 0.
void BytesToWide(const uint8_t* Source, WideChar* Dest, size_t Count);

// Every byte (unit) is printable 7-bit ASCII, 0x20 to 0x7F; true for the empty string.
[[nodiscard]] bool IsPlainAscii(const char* S);
[[nodiscard]] bool IsPlainAsciiW(const WideChar* S);

// Case-insensitive comparison in the user's locale: negative, 0 or positive.
[[nodiscard]] int CompareNoCase(const char* A, const char* B);
// The same on the first Count bytes of each (a string that ends before is compared up to its
// terminator).
[[nodiscard]] int CompareNoCaseN(const char* A, const char* B, size_t Count);

// The string, or a static empty string when it is null.
[[nodiscard]] const WideChar* EmptyIfNullW(const WideChar* S);
