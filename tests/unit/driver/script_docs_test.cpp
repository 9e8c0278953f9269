// The worked examples of docs/script.md, read by the script reader as the stubs read them:
// every line that looks like a command is one, and the texts and settings come out as the
// page says. tests/e2e/script_e2e.sh (case docs) runs the same examples in real stubs.

#include "base/globals.h"
#include "base/heap.h"
#include "driver/script_phase.h"
#include "driver/script_reader.h"
#include "driver/shell_commands.h"
#include "fs/charset.h"
#include "unit/driver/script_host.h"
#include "unit/extract/test_support.h"

#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <string>

namespace {

// Maps each example's name to the text inside its code fence. The name comes from the HTML comment
// just before the fence. If two examples share a name, the later one replaces the earlier.
std::map<std::string, std::string> Examples() {
  const std::string Page =
      test_support::ReadWhole(std::string(VEXLOR_SOURCE_DIR) + "/docs/script.md");
  std::map<std::string, std::string> Found;
  // Only white space may stand between the marker and the fence. The body ends at the first
  // backtick, so an example with a backtick in its text would not match and would drop out of the
  // map.
  const std::regex Pattern(R"(<!-- example: ([a-z-]+) -->\s*```[a-z]*\n([^`]*)```)");
  for (auto It = std::sregex_iterator(Page.begin(), Page.end(), Pattern);
       It != std::sregex_iterator(); ++It)
    Found[(*It)[1]] = (*It)[2];
  return Found;
}

class ScriptDocsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    InitLeadBytes();
  }
  // The texts are heap blocks held by globals that outlive the fixture. Clearing the pointers
  // after freeing keeps the next test from meeting a dangling one.
  void TearDown() override {
    FreeMemory(Globals().InfoText);
    FreeMemory(Globals().LicenseText);
    Globals().InfoText = Globals().LicenseText = nullptr;
  }
  // The passes before Install; the licence dialog's pass gets a host of its own.
  void RunEarly(const std::string& Script) {
    RunScriptPass(&Host, Script.c_str(), PHASE_SETTINGS);
    RunScriptPass(&Host, Script.c_str(), PHASE_DIALOG_INIT);
    // With one shared host this pass would overwrite the main caption: the licence example must
    // leave "Example Licensed Tool" in Host and "Licence agreement" in Licence.
    RunScriptPass(&Licence, Script.c_str(), PHASE_LICENSE_DIALOG);
  }

  test_support::ScratchFolder Scratch;
  AnsweringSink Sink;
  ScriptHost Host;
  ScriptHost Licence;
};

TEST_F(ScriptDocsTest, EveryCommandLineOfTheExamplesIsACommand) {
  const auto Found = Examples();
  // Without this check a changed marker or fence style would leave the map empty and the loop
  // below would pass without testing anything.
  ASSERT_GE(Found.size(), 5u);
  for (const auto& [Name, Script] : Found) {
    const char* P = Script.c_str();
    ScriptLine Line;
    while ((P = ReadScriptLine(P, Line.Key.Data(), Line.Value.Data(), SCRIPT_LINE_CAPACITY, nullptr,
                               &Line.HasValue)) != nullptr) {
      // Lines without "=" may be block text or braces, so they are not judged. A ";Silent=1" line
      // does have a value, but its key ";Silent" is no keyword, hence the test for the semicolon.
      // A block line containing "=" is checked like a command.
      if (Line.HasValue && Line.Key.Data()[0] != ';')
        EXPECT_NE(KEYWORD_NONE, FindScriptKeyword(Line.Key)) << Name << ": " << Line.Key.Data();
    }
  }
}

TEST_F(ScriptDocsTest, ExamplesGiveWhatThePageSays) {
  const auto Found = Examples();
  PathBuffer ProgramFiles;
  GetProgramFilesFolder(ProgramFiles);
  // The Program Files folder differs between machines, so the expected paths are built from the
  // one found at run time.
  const std::string Under = std::string(ProgramFiles.Data()) + "\\";

  RunEarly(Found.at("silent-install"));
  EXPECT_EQ(1, Globals().SilentMode);
  EXPECT_TRUE(Globals().YesToAll);
  EXPECT_EQ(Under + "Example Co\\Tool", Host.Destination);

  // This frees and resets the globals only. Host and Licence keep their strings from one example
  // to the next, so a destination left by an earlier example is still there.
  ResetScriptGlobals();
  RunEarly(Found.at("temporary-setup"));
  EXPECT_TRUE(Globals().TempModeActive);
  EXPECT_EQ(1, Globals().SilentMode);

  ResetScriptGlobals();
  RunEarly(Found.at("licence"));
  EXPECT_EQ("Example Licensed Tool", Host.Caption);
  EXPECT_EQ(Under + "Example Co\\Licensed", Host.Destination);
  ASSERT_NE(nullptr, Globals().InfoText);
  EXPECT_STREQ("This installs the <b>Example Licensed Tool</b>.\r\n", Globals().InfoText);
  EXPECT_EQ("Licence agreement", Licence.Caption);
  ASSERT_NE(nullptr, Globals().LicenseText);
  EXPECT_STREQ("You may use this tool as you like.\r\nIt comes without any warranty.\r\n",
               Globals().LicenseText);
  // Zero also shows that the 1 set by the two examples before did not survive the reset.
  EXPECT_EQ(0, Globals().SilentMode);

  ResetScriptGlobals();
  RunEarly(Found.at("update"));
  EXPECT_TRUE(Globals().SavePathEnabled);
  EXPECT_EQ(Under + "Example Co\\Tool", Globals().ScriptPath.Data());
}

} // namespace
