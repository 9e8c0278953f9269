// The script reader: lines, keys and values, environment expansion, fields, text blocks and
// keywords.

#include "base/globals.h"
#include "base/heap.h"
#include "driver/script_phase.h"
#include "driver/script_reader.h"
#include "fs/charset.h"
#include "unit/driver/script_host.h"
#include "unit/extract/test_support.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct ReadLine {
  std::string Key;
  std::string Value;
  bool HasValue;
  bool Cut;
};

// Every line of Text as ReadScriptLine gives it, with the value buffer or without.
std::vector<ReadLine> ReadAll(const std::string& Text, bool WithValue = true) {
  std::vector<ReadLine> Lines;
  ScriptString Key;
  ScriptString Value;
  const char* P = Text.c_str();
  bool Cut = false;
  bool Equals = false;
  while ((P = ReadScriptLine(P, Key.Data(), WithValue ? Value.Data() : nullptr,
                             ScriptString::CAPACITY, &Cut, &Equals)) != nullptr)
    Lines.push_back({Key.Data(), WithValue ? Value.Data() : "", Equals, Cut});
  return Lines;
}

std::vector<std::string> Fields(const std::string& Value) {
  ScriptLine Line;
  Line.Value.Assign(Value.c_str());
  SplitScriptFields(Line);
  std::vector<std::string> Out;
  for (const ScriptString& F : Line.Fields)
    Out.emplace_back(F.Data());
  return Out;
}

std::string Block(const std::string& Text) {
  char* B = ReadTextBlock(Text.c_str());
  std::string Out = B;
  FreeMemory(B);
  return Out;
}

class ScriptReaderTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    InitLeadBytes();
  }
};

TEST_F(ScriptReaderTest, KeysAndValuesAreNeverTrimmed) {
  const struct {
    const char* Line;
    const char* Key;
    const char* Value;
    bool HasValue;
    ScriptKeyword Keyword;
  } Cases[] = {
      {"path=C:\\Tools", "path", "C:\\Tools", true, KEYWORD_PATH},
      {" Path=C:\\Tools", " Path", "C:\\Tools", true, KEYWORD_NONE},
      {"Path =C:\\Tools", "Path ", "C:\\Tools", true, KEYWORD_NONE},
      {"Path= C:\\Tools", "Path", " C:\\Tools", true, KEYWORD_PATH},
      {"Silent", "Silent", "", false, KEYWORD_SILENT},
      {"Silent=", "Silent", "", true, KEYWORD_SILENT},
      {"Title=a=b", "Title", "a=b", true, KEYWORD_TITLE},
      {"=x", "", "x", true, KEYWORD_NONE},
      {";Silent=1", ";Silent", "1", true, KEYWORD_NONE},
      {"SAVEPATH", "SAVEPATH", "", false, KEYWORD_SAVE_PATH},
  };
  for (const auto& Case : Cases) {
    const auto Lines = ReadAll(Case.Line);
    ASSERT_EQ(1u, Lines.size()) << Case.Line;
    EXPECT_EQ(Case.Key, Lines[0].Key) << Case.Line;
    EXPECT_EQ(Case.Value, Lines[0].Value) << Case.Line;
    EXPECT_EQ(Case.HasValue, Lines[0].HasValue) << Case.Line;
    EXPECT_EQ(Case.Keyword, FindScriptKeyword(Lines[0].Key.c_str())) << Case.Line;
  }
  // Without a value buffer the "=" is text like any other.
  const auto Raw = ReadAll("Title=a=b", false);
  EXPECT_EQ("Title=a=b", Raw[0].Key);
  EXPECT_FALSE(Raw[0].HasValue);
}

TEST_F(ScriptReaderTest, LineEndsAndLongLines) {
  const struct {
    std::string Text;
    std::vector<std::string> Keys;
  } Cases[] = {
      {"A\nB\r\nC", {"A", "B", "C"}},
      {"A\r\n\r\nB\n", {"A", "", "B"}},
      // A lone carriage return ends its line and keeps the next character.
      {"A\rBCD\nE", {"A", "BCD", "E"}},
      {"Silent=1\rOverwrite=2", {"Silent", "Overwrite"}},
      // The last line may end in a carriage return alone.
      {"A\r", {"A"}},
      {"\r", {""}},
      {"", {}},
  };
  for (const auto& Case : Cases) {
    std::vector<std::string> Keys;
    for (const auto& Line : ReadAll(Case.Text))
      Keys.push_back(Line.Key);
    EXPECT_EQ(Case.Keys, Keys) << testing::PrintToString(Case.Text);
  }

  // 5,000 characters: a line of 4,095 (cut) and one of 905.
  const auto Lines = ReadAll(std::string(5000, 'x') + "\nnext");
  ASSERT_EQ(3u, Lines.size());
  EXPECT_EQ(4095u, Lines[0].Key.size());
  EXPECT_TRUE(Lines[0].Cut);
  EXPECT_EQ(905u, Lines[1].Key.size());
  EXPECT_FALSE(Lines[1].Cut);
  EXPECT_EQ("next", Lines[2].Key);
  // The "=" does not count; key and value share the 4,095 characters.
  const auto Split = ReadAll("Text=" + std::string(5000, 'v'));
  EXPECT_EQ("Text", Split[0].Key);
  EXPECT_EQ(4091u, Split[0].Value.size());
  EXPECT_EQ(std::string(909, 'v'), Split[1].Key);
}

TEST_F(ScriptReaderTest, ValuesExpandTheEnvironment) {
  const ScopedEnvironment Variable("VEXLOR_SCRIPT_TEST", "C:\\Programs");
  const auto Lines = ReadAll("Path=%VEXLOR_SCRIPT_TEST%\\App\n"
                             "Path=%VEXLOR_SCRIPT_UNSET%\\App\n"
                             "Path%VEXLOR_SCRIPT_TEST%=x\n");
  EXPECT_EQ("C:\\Programs\\App", Lines[0].Value);
  EXPECT_EQ("%VEXLOR_SCRIPT_UNSET%\\App", Lines[1].Value);
  // Only the value is expanded.
  EXPECT_EQ("Path%VEXLOR_SCRIPT_TEST%", Lines[2].Key);
  // A block line is not.
  EXPECT_EQ("%VEXLOR_SCRIPT_TEST%\r\n", Block("{\n%VEXLOR_SCRIPT_TEST%\n}\n"));

  // An expansion that does not fit leaves the value as it is written.
  const ScopedEnvironment Long("VEXLOR_SCRIPT_LONG", std::string(4000, 'L'));
  const auto Overflow = ReadAll("Path=%VEXLOR_SCRIPT_LONG%%VEXLOR_SCRIPT_LONG%");
  EXPECT_EQ("%VEXLOR_SCRIPT_LONG%%VEXLOR_SCRIPT_LONG%", Overflow[0].Value);
}

TEST_F(ScriptReaderTest, FieldsAndQuotes) {
  using V = std::vector<std::string>;
  const struct {
    const char* Value;
    V Expected;
  } Cases[] = {
      {"a, b ,\"c,d\",,\"\"", {"a", "b ", "c,d", "", "", ""}},
      {"say \"\"hi\"\"", {"say \"hi\"", "", "", "", "", ""}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\"", "", "", "", "", ""}},
      {"\"abc", {"\"abc", "", "", "", "", ""}},
      {"D,\"\"\"C:\\My Apps\\x.exe\"\" -min\",,,X",
       {"D", "\"C:\\My Apps\\x.exe\" -min", "", "", "X", ""}},
      {"\t x,\t  y", {"\t x", "y", "", "", "", ""}},
      {"1,2,3,4,5,6,7,8", {"1", "2", "3", "4", "5", "6"}},
      {"a,\"\",b", {"a", "", "b", "", "", ""}},
      {"\"a\"b\"", {"ab\"", "", "", "", "", ""}},
      {"", {"", "", "", "", "", ""}},
      {",", {"", "", "", "", "", ""}},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(Case.Expected, Fields(Case.Value)) << Case.Value;
}

TEST_F(ScriptReaderTest, TextBlocks) {
  const struct {
    std::string Text;
    std::string Expected;
  } Cases[] = {
      {"{\nline one   \nline two\n}\nPath=x\n", "line one\r\nline two\r\n"},
      // Leading "{" lines go only while the text is empty; "}" ends with the rest of its line.
      {"{\n{\nA\n{\n}ignored\nB\n", "A\r\n{\r\n"},
      // No closing brace: the block runs to the end.
      {"{\nA\nB", "A\r\nB\r\n"},
      {"\nA\n}", "\r\nA\r\n"},
      {"", ""},
      {"{\r\nA=1\r\n}\r\n", "A=1\r\n"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(Case.Expected, Block(Case.Text)) << testing::PrintToString(Case.Text);

  // The pieces of a cut line join again without a break.
  const std::string Long(5000, 'z');
  EXPECT_EQ(Long + "\r\nend\r\n", Block("{\n" + Long + "\nend\n}"));

  // A line that would take the block past 65,531 characters ends it, unadded.
  std::string Big = "{\n";
  const std::string Line(999, 'b');
  for (int I = 0; I < 70; I++)
    Big += Line + "\n";
  const std::string Text = Block(Big);
  EXPECT_EQ(65u * 1001u, Text.size());
  EXPECT_LT(Text.size(), TEXT_BLOCK_CAPACITY);
}

TEST_F(ScriptReaderTest, KeywordTable) {
  const char* Names[] = {"Delete",    "Text",     "Title",    "Path",    "Silent",
                         "Overwrite", "Setup",    "TempMode", "License", "Presetup",
                         "ExtSign",   "Shortcut", "SavePath"};
  for (int I = 0; I < SCRIPT_KEYWORD_COUNT; I++) {
    EXPECT_EQ(ScriptKeyword(I), FindScriptKeyword(Names[I]));
    std::string Upper = Names[I];
    for (char& C : Upper)
      C = char(std::toupper(uint8_t(C)));
    EXPECT_EQ(ScriptKeyword(I), FindScriptKeyword(Upper.c_str()));
  }
  for (const char* Other : {"", "Paths", "Pat", "Silent ", "Temp Mode", "Setup=x"})
    EXPECT_EQ(KEYWORD_NONE, FindScriptKeyword(Other)) << Other;
}

TEST_F(ScriptReaderTest, BlockLinesAreReadAgainAsCommands) {
  // The block's own "Silent=1" line acts in every pass, the "Text" line inside it too.
  const std::string Script = "Text\n{\nWelcome\nSilent=1\nText=inner\n}\n";
  RunScriptPass(nullptr, Script.c_str(), PHASE_DIALOG_INIT);
  RunGlobals& G = Globals();
  EXPECT_EQ(1, G.SilentMode);
  ASSERT_NE(nullptr, G.InfoText);
  EXPECT_STREQ("Welcome\r\nSilent=1\r\nText=inner\r\n<br>inner", G.InfoText);
  FreeMemory(G.InfoText);
  G.InfoText = nullptr;
  // A null script does nothing.
  RunScriptPass(nullptr, nullptr, PHASE_SETTINGS);
}

} // namespace
