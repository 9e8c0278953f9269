#include "ui/console/viewer_text.h"

#include "base/bounded_string.h"
#include "ui/text_convert.h"

#include <cstring>

void MakeTerminalText(const char* Text, ViewerKind Kind, DynArray<char>& Plain) {
  const size_t Length = std::strlen(Text);
  size_t PlainLength = Length;
  if (Kind == ViewerKind::LICENSE && !IsHtmlText(Text)) {
    Plain.Resize(Length + 1);
    std::memcpy(Plain.Begin(), Text, Length + 1);
  } else {
    DynArray<char> Html;
    Html.Resize(6 * Length + 256);
    CopyBounded(Html.Begin(), Html.Size(), Text);
    if (!IsHtmlText(Html.Begin())) PlainTextToHtml(Html.Begin(), Html.Size());
    Plain.Resize(std::strlen(Html.Begin()) + 1);
    PlainLength = HtmlToPlainText(Html.Begin(), Plain.Begin(), Plain.Size());
  }
  // A terminal needs no carriage returns.
  size_t Kept = 0;
  for (size_t I = 0; I < PlainLength; I++)
    if (Plain[I] != '\r') Plain[Kept++] = Plain[I];
  Plain[Kept] = 0;
  Plain.Resize(Kept + 1);
}
