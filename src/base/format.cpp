/*
 * Expands a printf-style format into the caller's buffer in one pass. FormatTextV parses the
 * flags, width, precision and length prefix of each directive, turns the argument into text and
 * sends it through PutPadded to a Writer. The Writer drops what does not fit, so long output is
 * cut while parsing simply goes on.
 */
#include "base/format.h"

#include <cstdint>

namespace {

struct Writer {
  char* Out;
  size_t Capacity;
  size_t Length = 0;
  void Put(char C) {
    // One byte stays reserved for the terminator: a Capacity of 4 stores three characters.
    if (Length + 1 < Capacity)
      Out[Length++] = C;
  }
};

void PutPadded(Writer& W, const char* Text, size_t Length, int Width, bool Left, char Pad) {
  int Padding = Width > int(Length) ? Width - int(Length) : 0;
  // The sign goes out before the zeros, and Padding was already computed with it counted: "-5" at
  // width 4 gives "-005".
  if (!Left && Pad == '0' && Length > 0 && Text[0] == '-') {
    W.Put('-');
    Text++;
    Length--;
  }
  if (!Left)
    while (Padding-- > 0)
      W.Put(Pad);
  for (size_t I = 0; I < Length; I++)
    W.Put(Text[I]);
  if (Left)
    while (Padding-- > 0)
      W.Put(' ');
}

// Digits come out lowest first and are then reversed. The do-while makes 0 print as "0". Buf gets
// no terminator; the caller uses the returned count.
size_t ToDigits(char* Buf, uint64_t Value, unsigned Base, bool Upper) {
  const char* Digits = Upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char Tmp[24];
  size_t N = 0;
  do {
    Tmp[N++] = Digits[Value % Base];
    Value /= Base;
  } while (Value != 0);
  for (size_t I = 0; I < N; I++)
    Buf[I] = Tmp[N - 1 - I];
  return N;
}

} // namespace

size_t FormatTextV(char* Out, size_t Capacity, const char* Format, va_list Args) {
  if (Capacity == 0)
    return 0;
  Writer W{Out, Capacity};
  for (const char* F = Format; *F != 0; F++) {
    if (*F != '%') {
      W.Put(*F);
      continue;
    }
    F++;
    bool Left = false;
    char Pad = ' ';
    for (;; F++) {
      if (*F == '-')
        Left = true;
      else if (*F == '0')
        Pad = '0';
      else
        break;
    }
    int Width = 0;
    if (*F == '*') {
      Width = va_arg(Args, int);
      F++;
    } else
      while (*F >= '0' && *F <= '9')
        Width = Width * 10 + (*F++ - '0');
    int Precision = -1;
    if (*F == '.') {
      F++;
      Precision = 0;
      if (*F == '*') {
        Precision = va_arg(Args, int);
        F++;
      } else
        while (*F >= '0' && *F <= '9')
          Precision = Precision * 10 + (*F++ - '0');
    }
    int LongCount = 0;
    bool SizeT = false;
    for (;; F++) {
      if (*F == 'l')
        LongCount++;
      else if (*F == 'z')
        SizeT = true;
      else if (F[0] == 'I' && F[1] == '6' && F[2] == '4') {
        LongCount = 2;
        // The loop's own F++ steps over the third character of I64.
        F += 2;
      } else
        break;
    }
    char Buf[32];
    switch (*F) {
    case 's': {
      const char* S = va_arg(Args, const char*);
      if (S == nullptr)
        S = "(null)";
      size_t L = 0;
      while (S[L] != 0 && (Precision < 0 || L < size_t(Precision)))
        L++;
      PutPadded(W, S, L, Width, Left, ' ');
      break;
    }
    case 'c':
      Buf[0] = char(va_arg(Args, int));
      PutPadded(W, Buf, 1, Width, Left, ' ');
      break;
    case 'd':
    case 'i': {
      int64_t V = LongCount >= 2 ? va_arg(Args, long long)
                  : LongCount == 1 ? va_arg(Args, long)
                  : SizeT          ? int64_t(va_arg(Args, ptrdiff_t))
                                   : va_arg(Args, int);
      size_t N = 0;
      uint64_t Magnitude = uint64_t(V);
      if (V < 0) {
        Buf[N++] = '-';
        // Negating as unsigned also covers the lowest int64_t, whose magnitude has no signed
        // counterpart.
        Magnitude = 0 - Magnitude;
      }
      N += ToDigits(Buf + N, Magnitude, 10, false);
      PutPadded(W, Buf, N, Width, Left, Pad);
      break;
    }
    case 'u':
    case 'x':
    case 'X': {
      uint64_t V = LongCount >= 2 ? va_arg(Args, unsigned long long)
                   : LongCount == 1 ? va_arg(Args, unsigned long)
                   : SizeT          ? uint64_t(va_arg(Args, size_t))
                                    : va_arg(Args, unsigned);
      const size_t N = ToDigits(Buf, V, *F == 'u' ? 10 : 16, *F == 'X');
      PutPadded(W, Buf, N, Width, Left, Pad);
      break;
    }
    case 'p': {
      const size_t N = ToDigits(Buf, uintptr_t(va_arg(Args, void*)), 16, true);
      // Pointers get at least eight uppercase digits, padded with zeros and without a 0x prefix.
      PutPadded(W, Buf, N, Width < 8 ? 8 : Width, false, '0');
      break;
    }
    case '%':
      W.Put('%');
      break;
    case 0:
      // The format ended inside a directive. Stepping back lets the outer loop's F++ land on the
      // terminator again instead of running past it.
      F--;
      break;
    default:
      W.Put('%');
      // An unknown directive is echoed without taking an argument; its flags and width are
      // dropped.
      W.Put(*F);
      break;
    }
  }
  // Put keeps Length below Capacity, so the terminator fits.
  Out[W.Length] = 0;
  return W.Length;
}

size_t FormatText(char* Out, size_t Capacity, const char* Format, ...) {
  va_list Args;
  va_start(Args, Format);
  const size_t N = FormatTextV(Out, Capacity, Format, Args);
  va_end(Args);
  return N;
}
