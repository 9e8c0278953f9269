#include "ui/text_convert.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string ToHtml(const std::string& Plain) {
  std::vector<char> Buffer(6 * Plain.size() + 256);
  std::memcpy(Buffer.data(), Plain.c_str(), Plain.size() + 1);
  PlainTextToHtml(Buffer.data(), Buffer.size());
  return Buffer.data();
}

std::string ToPlain(const std::string& Html) {
  std::vector<char> Out(Html.size() + 1);
  const size_t Length = HtmlToPlainText(Html.c_str(), Out.data(), Out.size());
  EXPECT_EQ(Length, std::strlen(Out.data()));
  return Out.data();
}

const std::string STYLE = "<style>body{font-family:\"Arial\";font-size:12;}</style>";

TEST(TextConvert, HtmlIsRecognisedByAClosingTag) {
  EXPECT_TRUE(IsHtmlText("a <b>bold</b> word"));
  EXPECT_FALSE(IsHtmlText("a <b>bold word"));
  EXPECT_FALSE(IsHtmlText("1 </ 2"));
  EXPECT_TRUE(IsHtmlText("</12345678901234567>"));   // ">" is the 18th character after "</"
  EXPECT_FALSE(IsHtmlText("</123456789012345678>")); // the 19th
  EXPECT_TRUE(IsHtmlText("</ no end, then </x>"));
}

TEST(TextConvert, PlainTextRoundTripKeepsParagraphsOnly) {
  const std::string Plain = "One\r\nTwo\r\n\r\nThree  four";
  const std::string Html = ToHtml(Plain);
  EXPECT_EQ(Html, STYLE + "One\r\nTwo<br>Three &nbsp;four");
  EXPECT_EQ(ToPlain(Html), "One Two\r\nThree four");
  EXPECT_EQ(ToHtml("a\r\n\r\n\r\nb"), STYLE + "a<br><br>b");
}

TEST(TextConvert, HtmlToPlainText) {
  struct Case {
    const char* Html;
    const char* Plain;
  };
  const Case Cases[] = {
      {"<p>First</p><P>Second</P>", "First\r\n\r\nSecond\r\n\r\n"},
      {"a<BR>b", "a\r\nb"},
      {"<STYLE>p{color:red}</style>text", "text"},
      {"x &amp; y &lt;z&gt;", "x y z"}, // entities vanish, blanks stay single
      {"a & b", "a & b"},               // no ";" within 20 characters: kept
      {"tab\tand\r\n\r\n  blanks", "tab\tand blanks"},
      {"<unclosed tag", ""},
      {"", ""},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(ToPlain(C.Html), C.Plain) << C.Html;
}

TEST(TextConvert, DefaultInformationText) {
  const std::string Html = " <ul><li>Press <b>Install</b> button to start extraction.</li><br><br>"
                           " <li>Use <b>Browse</b> button to select the destination"
                           " folder from the folders tree. It can be also entered"
                           " manually.</lI><br><br>";
  ASSERT_TRUE(IsHtmlText(Html.c_str()));
  EXPECT_EQ(ToPlain(Html), " Press Install button to start extraction.\r\n\r\n Use Browse button "
                           "to select the destination folder from the folders tree. It can be "
                           "also entered manually.\r\n\r\n");
}

} // namespace
