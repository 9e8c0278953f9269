/*
 * Feeds whole command lines to the scanner and checks the silent switch and the tail it leaves in
 * the run's globals. The globals outlive a test, so they are reset before each scan. A table
 * covers the spellings of the switch, and a separate test covers a tail that is too long.
 */
#include "base/globals.h"
#include "driver/command_line.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

struct SwitchCase {
  const char* CommandLine;
  bool Silent;
  // What follows the program's name, with its leading blank and its quotes kept; blanks alone give
  // an empty tail.
  const char* Tail;
};

// GoogleTest finds this by its name and prints the command line for a failed case instead of the
// struct's bytes.
void PrintTo(const SwitchCase& Case, std::ostream* Out) {
  *Out << Case.CommandLine;
}

class CommandLineTest : public ::testing::TestWithParam<SwitchCase> {
protected:
  void SetUp() override { ResetGlobals(); }
};

TEST_P(CommandLineTest, FindsSwitchAndTail) {
  const SwitchCase& Case = GetParam();
  ScanCommandLine(Case.CommandLine);
  const RunGlobals& G = Globals();
  EXPECT_EQ(G.SilentMode, Case.Silent ? 1 : 0);
  EXPECT_EQ(G.SilentSwitch, Case.Silent);
  EXPECT_STREQ(G.CommandTail.Data(), Case.Tail);
}

// The cases expect a slash switch even inside a word ("a/s") but a dash switch only after a blank
// ("a-s" fails). A blank or the end must follow the letter, and quoted text does not count.
INSTANTIATE_TEST_SUITE_P(
    Switches, CommandLineTest,
    ::testing::Values(
        SwitchCase{"setup.exe /s", true, " /s"}, SwitchCase{"setup.exe -s", true, " -s"},
        SwitchCase{"setup.exe /S", true, " /S"}, SwitchCase{"setup.exe -S x", true, " -S x"},
        SwitchCase{"setup.exe /x -s", true, " /x -s"},
        SwitchCase{"setup.exe /x \"-s\"", false, " /x \"-s\""},
        SwitchCase{"setup.exe /x \"a -s\" -s", true, " /x \"a -s\" -s"},
        SwitchCase{"setup.exe /sx", false, " /sx"}, SwitchCase{"setup.exe a/s", true, " a/s"},
        SwitchCase{"setup.exe a-s", false, " a-s"}, SwitchCase{"setup.exe/s", true, "/s"},
        SwitchCase{"\"C:\\My Files\\setup.exe\" /s", true, " /s"},
        SwitchCase{"\"C:\\My Files\\setup.exe\"", false, ""},
        SwitchCase{"\"C:\\My Files\\setup.exe /s", false, ""},
        SwitchCase{"setup.exe    ", false, ""}, SwitchCase{"setup.exe", false, ""},
        SwitchCase{"", false, ""}));

TEST(CommandLine, LongTailIsCut) {
  ResetGlobals();
  const std::string Line = "setup.exe " + std::string(3000, 'a');
  ScanCommandLine(Line.c_str());
  // The tail would be the blank and 3000 letters, 3001 characters, of which 1023 remain.
  EXPECT_EQ(Globals().CommandTail.Length(), 1023u);
  EXPECT_EQ(Globals().SilentMode, 0);
}

} // namespace
