#include "ui/console/text_wrap.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string Wrap(const char* Text, size_t Width) {
  DynArray<char> Out;
  WrapText(Text, Width, Out);
  return Out.Begin();
}

TEST(TextWrap, LinesBreakAtTheLastBlankThatFits) {
  struct Case {
    const char* Text;
    size_t Width;
    const char* Wrapped;
  };
  const Case Cases[] = {
      {"short line", 80, "short line"},
      {"one two three", 7, "one two\nthree"}, // the blank that ends a full line goes
      {"one two three", 8, "one two\nthree"},
      {"one two three", 6, "one\ntwo\nthree"},
      {"abcdefghij xy", 4, "abcd\nefgh\nij\nxy"}, // a word longer than a line is cut
      {" Press Install\n\n Use Browse", 8, " Press\nInstall\n\n Use\nBrowse"},
      {"\xC3\xA4\xC3\xB6\xC3\xBC \xC3\xA4", 3, "\xC3\xA4\xC3\xB6\xC3\xBC\n\xC3\xA4"}, // UTF-8
      {"", 10, ""},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(Wrap(C.Text, C.Width), C.Wrapped) << C.Text << " / " << C.Width;
}

} // namespace
