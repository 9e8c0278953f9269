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

std::string Document(const std::string& Text, bool Utf8 = true) {
  std::vector<char> Buffer(6 * Text.size() + 256);
  ComposeViewerDocument(Text.c_str(), Utf8, Buffer.data(), Buffer.size());
  return Buffer.data();
}

// What the viewer shows without a browser control.
std::string Fallback(const std::string& Text) {
  std::vector<char> Buffer(6 * Text.size() + 256);
  std::memcpy(Buffer.data(), Text.c_str(), Text.size() + 1);
  if (!IsHtmlText(Buffer.data())) PlainTextToHtml(Buffer.data(), Buffer.size());
  return ToPlain(Buffer.data());
}

const std::string HEAD =
    "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head>";

TEST(TextConvert, BothRenderingsOfATextSettle) {
  struct Case {
    const char* Text;
    std::string Document; // what the browser control gets
    const char* Plain;    // what the placeholder shows instead
  };
  const Case Cases[] = {
      // The browser shows "One Two", a break, then "Three  four"; the fallback has one blank.
      {"One\r\nTwo\r\n\r\nThree  four",
       STYLE + "<html>" + HEAD + "One\r\nTwo<br>Three &nbsp;four</html>", "One Two\r\nThree four"},
      // A closing tag makes it HTML: no default style, no conversion.
      {"a <b>bold</b>  word", "<html>" + HEAD + "a <b>bold</b>  word</html>", "a bold word"},
      {"a <b>bold  word", STYLE + "<html>" + HEAD + "a <b>bold &nbsp;word</html>", "a bold word"},
      // Its own html element after leading blanks is not wrapped in a second one.
      {"  <HTML><body>Hi</body></HTML>", "<html>" + HEAD + "<body>Hi</body></HTML>", " Hi"},
      {"<style>p{color:red}</style><p>Para</p>",
       "<html>" + HEAD + "<style>p{color:red}</style><p>Para</p></html>", "Para\r\n\r\n"},
      {"Fish &amp; chips&nbsp;&nbsp;now</b>",
       "<html>" + HEAD + "Fish &amp; chips&nbsp;&nbsp;now</b></html>", "Fish chipsnow"},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(Document(C.Text), C.Document) << C.Text;
    EXPECT_EQ(Fallback(C.Text), C.Plain) << C.Text;
  }
  // Windows 95 gets the ANSI text without a character set.
  EXPECT_EQ(Document("a</b>", false), "<html>a</b></html>");
  EXPECT_EQ(Document("<html>x</b></html>", false), "<html>x</b></html>");
}

TEST(TextConvert, PlainTextToHtmlWorksInPlace) {
  // The worst case, every blank after the first growing sixfold, fills the promised room.
  const std::string Blanks(300, ' ');
  std::string Expected = STYLE + " ";
  for (int I = 1; I < 300; I++)
    Expected += "&nbsp;";
  EXPECT_EQ(ToHtml(Blanks), Expected);
  EXPECT_EQ(ToHtml("a\r\n\r\nb\r\n\r\n\r\n\r\nc\r\n"), STYLE + "a<br>b<br><br><br>c\r\n");
  // With less room than promised the text is cut, never the buffer overrun.
  std::vector<char> Small(400, 0);
  std::memset(Small.data(), ' ', Small.size() - 1);
  PlainTextToHtml(Small.data(), Small.size());
  std::string Cut = STYLE + " "; // (400 - 256) / 6 = 24 blanks are kept
  for (int I = 1; I < 24; I++)
    Cut += "&nbsp;";
  EXPECT_EQ(std::string(Small.data()), Cut);
  char Tiny[8] = "abc";
  PlainTextToHtml(Tiny, sizeof Tiny);
  EXPECT_STREQ(Tiny, "");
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
