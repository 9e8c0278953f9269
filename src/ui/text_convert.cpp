#include "ui/text_convert.h"

#include "base/bounded_string.h"
#include "base/dyn_array.h"

#include <cstring>

namespace {

constexpr const char DEFAULT_STYLE[] = "<style>body{font-family:\"Arial\";font-size:12;}</style>";

char LowerAscii(char C) {
  return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C;
}

// True when Text begins with Prefix (ASCII letters compared without regard to case).
bool StartsWithNoCase(const char* Text, const char* Prefix) {
  for (; *Prefix != 0; Text++, Prefix++)
    if (LowerAscii(*Text) != LowerAscii(*Prefix)) return false;
  return true;
}

const char* FindNoCase(const char* Text, const char* Needle) {
  for (; *Text != 0; Text++)
    if (StartsWithNoCase(Text, Needle)) return Text;
  return nullptr;
}

} // namespace

bool IsHtmlText(const char* Text) {
  for (const char* P = std::strstr(Text, "</"); P != nullptr; P = std::strstr(P + 1, "</"))
    for (size_t I = 2; I < 2 + 18 && P[I] != 0; I++)
      if (P[I] == '>') return true;
  return false;
}

void PlainTextToHtml(char* Buffer, size_t Capacity) {
  const size_t Length = std::strlen(Buffer);
  DynArray<char> Html;
  Html.Append(DEFAULT_STYLE, sizeof DEFAULT_STYLE - 1);
  for (size_t I = 0; I < Length;) {
    if (std::strncmp(Buffer + I, "\r\n\r\n", 4) == 0) {
      for (I += 2; std::strncmp(Buffer + I, "\r\n", 2) == 0; I += 2)
        Html.Append("<br>", 4);
      continue;
    }
    if (Buffer[I] == ' ' && I > 0 && Buffer[I - 1] == ' ')
      Html.Append("&nbsp;", 6);
    else
      Html.Push(Buffer[I]);
    I++;
  }
  Html.Push(0);
  CopyBounded(Buffer, Capacity, Html.Begin());
}

size_t HtmlToPlainText(const char* Html, char* Out, size_t Capacity) {
  if (Capacity == 0) return 0;
  size_t N = 0;
  auto Put = [&](char C) {
    if (N + 1 < Capacity) Out[N++] = C;
  };
  auto LastIsBlank = [&] { return N > 0 && Out[N - 1] == ' '; };
  const char* P = Html;
  while (*P != 0) {
    if (*P == '<') {
      if (StartsWithNoCase(P, "</p>"))
        Put('\r'), Put('\n'), Put('\r'), Put('\n');
      else if (StartsWithNoCase(P, "<br>"))
        Put('\r'), Put('\n');
      if (StartsWithNoCase(P, "<style>")) {
        const char* End = FindNoCase(P, "</style>");
        P = End != nullptr ? End + 8 : P + std::strlen(P);
      } else {
        const char* End = std::strchr(P, '>');
        P = End != nullptr ? End + 1 : P + std::strlen(P);
      }
      continue;
    }
    if (*P == '&') {
      const char* Semicolon = nullptr;
      for (size_t I = 1; I <= 20 && P[I] != 0; I++)
        if (P[I] == ';') {
          Semicolon = P + I;
          break;
        }
      if (Semicolon != nullptr) {
        P = Semicolon + 1;
        continue;
      }
    }
    if (*P == '\r' || *P == '\n' || *P == ' ') {
      if (!LastIsBlank()) Put(' ');
    } else {
      Put(*P);
    }
    P++;
  }
  Out[N] = 0;
  return N;
}
