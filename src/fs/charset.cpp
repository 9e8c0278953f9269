// The portable half of the character conversions: the character step, UTF-8 decoding and the
// byte forms of wide strings. The code-page conversions are in win32/ and posix/.
#include "fs/charset.h"

#include "base/bounded_string.h"

LeadBytes LeadByteTable;

namespace {

bool IsContinuation(uint8_t C) {
  return (C & 0xC0) == 0x80;
}

// Bytes a UTF-8 lead announces after itself.
int Utf8TrailCount(uint8_t Lead) {
  // The tests run from the highest lead down, so 0xE2 fails the first, passes the second and gives
  // 2.
  return Lead >= 0xF0 ? 3 : Lead >= 0xE0 ? 2 : 1;
}

char PathBufferForOem[PATH_CAPACITY];
const WideChar EMPTY_WIDE[1] = {0};

} // namespace

const char* NextChar(const char* P) {
  const uint8_t C = uint8_t(*P);
  // Staying on the terminator lets a caller step again at the end of a string without leaving it.
  if (C == 0) return P;
  if (!LeadByteTable.DbcsMode || !LeadByteTable.IsLead[C]) return P + 1;
  if (!LeadByteTable.Utf8) return P[1] != 0 ? P + 2 : P + 1;
  // Only continuation bytes belong to the character: a broken sequence never hides an ASCII
  // byte such as a separator.
  const char* Q = P + 1;
  // For the bytes E2 5C the loop stops at once, because 5C is no continuation byte, and the next
  // character is the backslash. The terminator is none either, so the scan cannot run past the
  // end.
  for (int Trail = Utf8TrailCount(C); Trail > 0 && IsContinuation(uint8_t(*Q)); Trail--)
    Q++;
  return Q;
}

char* NextChar(char* P) {
  return const_cast<char*>(NextChar(static_cast<const char*>(P)));
}

const char* FindCharDbcs(const char* S, char C) {
  // Stepping by characters keeps a trail byte from matching. Where 0x83 is a lead byte of a
  // double-byte page, the 0x5C in 83 5C is passed over when a backslash is sought.
  for (const char* P = S; *P != 0; P = NextChar(P))
    if (*P == C && !(LeadByteTable.DbcsMode && LeadByteTable.IsLead[uint8_t(*P)])) return P;
  return nullptr;
}

char* FindCharDbcs(char* S, char C) {
  return const_cast<char*>(FindCharDbcs(static_cast<const char*>(S), C));
}

const char* FindLastCharDbcs(const char* S, char C) {
  const char* Found = nullptr;
  for (const char* P = S; *P != 0; P = NextChar(P))
    if (*P == C && !(LeadByteTable.DbcsMode && LeadByteTable.IsLead[uint8_t(*P)])) Found = P;
  return Found;
}

char* FindLastCharDbcs(char* S, char C) {
  return const_cast<char*>(FindLastCharDbcs(static_cast<const char*>(S), C));
}

const char* OemToAnsiStatic(const char* Source) {
  OemToAnsi(Source, PathBufferForOem, sizeof PathBufferForOem);
  return PathBufferForOem;
}

void Utf8ToWide(const char* Source, WideChar* Dest, size_t Capacity) {
  // Without this test Capacity - 1 would wrap to a huge room, and the terminator would land
  // outside Dest.
  if (Capacity == 0) return;
  const uint8_t* S = reinterpret_cast<const uint8_t*>(Source);
  size_t Room = Capacity - 1;
  size_t Out = 0;
  while (*S != 0) {
    const uint8_t C = *S++;
    uint32_t CodePoint;
    if (C < 0x80) {
      CodePoint = C;
    } else if ((C >> 5) == 6) {
      if (!IsContinuation(S[0])) break;
      CodePoint = uint32_t(C & 0x1F) << 6 | (S[0] & 0x3F);
      S += 1;
    } else if ((C >> 4) == 0xE) {
      // The tests run left to right and stop at the first failure, so a terminator in S[0] keeps
      // S[1] from being read.
      if (!IsContinuation(S[0]) || !IsContinuation(S[1])) break;
      CodePoint = uint32_t(C & 0x0F) << 12 | uint32_t(S[0] & 0x3F) << 6 | (S[1] & 0x3F);
      S += 2;
    } else if ((C >> 3) == 0x1E) {
      if (!IsContinuation(S[0]) || !IsContinuation(S[1]) || !IsContinuation(S[2])) break;
      CodePoint = uint32_t(C & 0x07) << 18 | uint32_t(S[0] & 0x3F) << 12 |
                  uint32_t(S[1] & 0x3F) << 6 | (S[2] & 0x3F);
      S += 3;
    } else {
      break;
    }
    if (Room == 0) break;
    Room--;
    if (CodePoint > 0xFFFF) {
      // One unit is already taken from Room, so 0 here means that only half of the pair would fit.
      if (Room == 0 || CodePoint > 0x10FFFF) break;
      Room--;
      // For U+1F600 the difference is 0xF600, which gives 0xD83D here and 0xDE00 below. The low
      // half needs no subtraction, since 0x10000 has no bits among the lowest ten.
      Dest[Out++] = WideChar(0xD800 + ((CodePoint - 0x10000) >> 10));
      Dest[Out++] = WideChar(0xDC00 + (CodePoint & 0x3FF));
    } else {
      Dest[Out++] = WideChar(CodePoint);
    }
  }
  Dest[Out] = 0;
}

void WideToBytes(const WideChar* Source, uint8_t* Dest, size_t Count) {
  for (size_t I = 0; I < Count; I++) {
    Dest[2 * I] = uint8_t(Source[I]);
    Dest[2 * I + 1] = uint8_t(Source[I] >> 8);
    // The test comes after both bytes are stored, so the terminator is copied too. When no zero
    // occurs within Count units, Dest gets no terminator.
    if (Source[I] == 0) break;
  }
}

void BytesToWide(const uint8_t* Source, WideChar* Dest, size_t Count) {
  for (size_t I = 0; I < Count; I++) {
    // The bytes 34 12 give the unit 0x1234, whatever the byte order of the machine.
    Dest[I] = WideChar(Source[2 * I] | Source[2 * I + 1] << 8);
    if (Dest[I] == 0) break;
  }
}

bool IsPlainAscii(const char* S) {
  for (; *S != 0; S++)
    if (uint8_t(*S) < 0x20 || uint8_t(*S) > 0x7F) return false;
  return true;
}

bool IsPlainAsciiW(const WideChar* S) {
  for (; *S != 0; S++)
    if (*S < 0x20 || *S > 0x7F) return false;
  return true;
}

const WideChar* EmptyIfNullW(const WideChar* S) {
  return S != nullptr ? S : EMPTY_WIDE;
}
