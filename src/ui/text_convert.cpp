#include "ui/text_convert.h"

#include "base/bounded_string.h"
#include "fs/charset.h"

#include <algorithm>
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

// The HTML form of Length characters of Text, written to Out (only counted when Out is null).
// Returns its length; Lead is how far the writing ever got ahead of the reading.
size_t WalkPlainText(const char* Text, size_t Length, char* Out, size_t& Lead) {
  size_t Written = 0;
  Lead = 0;
  auto Put = [&](const char* Piece, size_t Size, size_t Consumed) {
    if (Out != nullptr) std::memcpy(Out + Written, Piece, Size);
    Written += Size;
    if (Written > Consumed) Lead = std::max(Lead, Written - Consumed);
  };
  Put(DEFAULT_STYLE, sizeof DEFAULT_STYLE - 1, 0);
  char Previous = 0; // the text's own previous character: Out may have overwritten it
  for (size_t I = 0; I < Length;) {
    if (I + 4 <= Length && std::memcmp(Text + I, "\r\n\r\n", 4) == 0) {
      // Two line breaks or more: each one after the first becomes "<br>".
      for (I += 2; I + 2 <= Length && Text[I] == '\r' && Text[I + 1] == '\n';) {
        I += 2;
        Put("<br>", 4, I);
      }
      Previous = '\n';
      continue;
    }
    const char C = Text[I++];
    if (C == ' ' && Previous == ' ')
      Put("&nbsp;", 6, I);
    else
      Put(&C, 1, I);
    Previous = C;
  }
  return Written;
}

} // namespace

bool IsHtmlText(const char* Text) {
  for (const char* P = std::strstr(Text, "</"); P != nullptr; P = std::strstr(P + 1, "</"))
    for (size_t I = 2; I < 2 + 18 && P[I] != 0; I++)
      if (P[I] == '>') return true;
  return false;
}

void PlainTextToHtml(char* Buffer, size_t Capacity) {
  if (Capacity < sizeof DEFAULT_STYLE) {
    if (Capacity != 0) Buffer[0] = 0;
    return;
  }
  size_t Length = BoundedLength(Buffer, Capacity);
  size_t Lead = 0;
  size_t Total = WalkPlainText(Buffer, Length, nullptr, Lead);
  if (Total + 1 > Capacity || Lead + Length + 1 > Capacity) {
    // Less room than promised: only as much of the text as surely fits.
    Length = Capacity > 256 ? std::min(Length, (Capacity - 256) / 6) : 0;
    Total = WalkPlainText(Buffer, Length, nullptr, Lead);
  }
  // The text moves to the end of the buffer and the HTML is written from its start; the
  // writing never overtakes the reading (Lead), so no second buffer is needed.
  const size_t Start = Capacity - 1 - Length;
  std::memmove(Buffer + Start, Buffer, Length);
  WalkPlainText(Buffer + Start, Length, Buffer, Lead);
  Buffer[Total] = 0;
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

void ComposeViewerDocument(const char* Text, bool DeclareUtf8, char* Buffer, size_t Capacity) {
  if (Capacity == 0) return;
  Buffer[0] = 0;
  AppendBounded(Buffer, Capacity, "<html>");
  if (DeclareUtf8) {
    AppendBounded(Buffer, Capacity,
                  "<head><meta http-equiv=\"content-type\" content=\"text/html; ");
    AppendBounded(Buffer, Capacity, CHARSET_DECLARATION);
    AppendBounded(Buffer, Capacity, "utf-8\"></head>");
  }
  const char* Body = Text;
  while (*Body == ' ')
    Body++;
  if (CompareNoCaseN(Body, "<html>", 6) == 0) {
    AppendBounded(Buffer, Capacity, Body + 6);
  } else {
    AppendBounded(Buffer, Capacity, Text);
    AppendBounded(Buffer, Capacity, "</html>");
  }
  if (!IsHtmlText(Text)) PlainTextToHtml(Buffer, Capacity);
}
