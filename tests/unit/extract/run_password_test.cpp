#include "base/globals.h"
#include "extract/extract_prompts.h"
#include "extract/run_password.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The question as the user interface would ask it: a scripted answer, or Cancel.
struct Script {
  bool Confirm = true;
  std::string Typed;
  int Asked = 0;
  std::string ShownName;
};
Script The;

bool ScriptedQuestion(const char* FileName, PasswordBuffer& Password) {
  The.Asked++;
  The.ShownName = FileName;
  (void)Password.Assign(The.Typed.c_str());
  return The.Confirm;
}

class RunPasswordTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    The = Script();
    Previous = InstallPasswordQuestion(ScriptedQuestion);
  }
  void TearDown() override {
    InstallPasswordQuestion(Previous);
    ResetGlobals();
  }
  PasswordQuestion Previous = nullptr;
};

TEST_F(RunPasswordTest, TheFirstAnswerIsStoredAndReusedWithoutAsking) {
  The.Typed = "secret";
  PasswordBuffer First, Second;
  EXPECT_TRUE(AskPassword(PASSWORD_FOR_HEADERS, "setup.exe", First));
  EXPECT_EQ(The.ShownName, "setup.exe");
  EXPECT_TRUE(AskPassword(PASSWORD_FOR_ENTRY, "a.txt", Second));
  EXPECT_EQ(The.Asked, 1);
  EXPECT_STREQ(First, "secret");
  EXPECT_STREQ(Second, "secret");
  EXPECT_STREQ(Globals().StoredPassword, "secret");
  EXPECT_EQ(Globals().RunState, RUN_ACTIVE);
}

TEST_F(RunPasswordTest, CancelAndAnEmptyBoxGiveNoPassword) {
  struct Case {
    bool Confirm;
    const char* Typed;
    RunStateValue After;
  };
  // Cancel ends the run; OK with nothing typed only gives no password, and the next encrypted
  // item asks again.
  for (const Case C :
       {Case{false, "typed, then Cancel", RUN_CANCELLED}, Case{true, "", RUN_ACTIVE}}) {
    ResetGlobals();
    The = Script();
    The.Confirm = C.Confirm;
    The.Typed = C.Typed;
    PasswordBuffer Out;
    (void)Out.Assign("left over");
    EXPECT_FALSE(AskPassword(PASSWORD_FOR_ENTRY, "a.txt", Out)) << C.Typed;
    EXPECT_TRUE(Out.Empty());
    EXPECT_TRUE(Globals().StoredPassword.Empty());
    EXPECT_EQ(Globals().RunState, C.After);
    EXPECT_FALSE(AskPassword(PASSWORD_FOR_ENTRY, "b.txt", Out));
    EXPECT_EQ(The.Asked, 2);
  }
}

// The prompts vok installs answer only while no question of the user interface is installed;
// with neither, nobody can be asked and the prompt counts as cancelled.
TEST_F(RunPasswordTest, TheInstalledQuestionComesBeforeTheExtractionPrompts) {
  struct Prompts final : ExtractPrompts {
    int AskReplace(PathBuffer&, uint32_t, uint32_t) override { return 2; }
    bool AskPasswordText(const char*, PasswordBuffer& Password) override {
      Asked++;
      return Password.Assign("from the prompts");
    }
    int Asked = 0;
  } Terminal;
  ExtractPrompts* PreviousPrompts = InstallExtractPrompts(&Terminal);
  The.Typed = "from the question";
  PasswordBuffer Out;
  EXPECT_TRUE(AskPassword(PASSWORD_FOR_ENTRY, "a.txt", Out));
  EXPECT_STREQ(Out, "from the question");
  EXPECT_EQ(Terminal.Asked, 0);

  ResetGlobals();
  InstallPasswordQuestion(nullptr);
  EXPECT_TRUE(AskPassword(PASSWORD_FOR_ENTRY, "a.txt", Out));
  EXPECT_STREQ(Out, "from the prompts");

  ResetGlobals();
  InstallExtractPrompts(PreviousPrompts);
  EXPECT_FALSE(AskPassword(PASSWORD_FOR_ENTRY, "a.txt", Out));
  EXPECT_EQ(Globals().RunState, RUN_CANCELLED);
}

} // namespace
