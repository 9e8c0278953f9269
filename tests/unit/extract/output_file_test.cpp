/*
 * Checks how an output file is created when its name is free, already taken or in need of folders.
 * ScriptedPrompts stands in for the user: it is installed for the life of the fixture and hands
 * out prepared answers in order, while recording each name it was asked about. CreateAndWrite
 * passes the shared Path to CreateOutputFile, which may rewrite it after a rename, so tests can
 * look at Path afterwards. The yes-to-all and no-to-all answers are remembered in the globals and
 * suppress later questions.
 */
#include "base/globals.h"
#include "extract/extract_prompts.h"
#include "extract/output_file.h"
#include "fs/charset.h"
#include "fs/file.h"
#include "unit/extract/test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using test_support::ReadWhole;
using test_support::WriteWhole;

namespace {

// Answers the replace question from a script of answers and new names.
class ScriptedPrompts final : public ExtractPrompts {
public:
  // The earlier prompts are kept and put back by the destructor, so no pointer to this object
  // stays installed after it is gone.
  ScriptedPrompts() { Previous = InstallExtractPrompts(this); }
  ~ScriptedPrompts() { InstallExtractPrompts(Previous); }

  int AskReplace(PathBuffer& Name, uint32_t, uint32_t) override {
    Asked.push_back(Name.Data());
    // The nth question takes the nth answer. One question too many makes at() throw, which fails
    // the test instead of inventing an answer.
    const auto [Answer, NewName] = Answers.at(Asked.size() - 1);
    // Name is the caller's own buffer; changing it is how a new name is returned.
    if (!NewName.empty()) Name.Assign(NewName.c_str());
    return Answer;
  }
  bool AskPasswordText(const char*, PasswordBuffer&) override { return false; }

  // Codes as the tests use them: 1 yes, 2 no, 3 yes to all, 4 rename, 5 cancel, 6 no to all.
  std::vector<std::pair<int, std::string>> Answers;
  std::vector<std::string> Asked;

private:
  ExtractPrompts* Previous = nullptr;
};

class OutputFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    InitLeadBytes();
  }

  // Returns false when no file was created; Rejected, if given, tells that the user declined.
  bool CreateAndWrite(const char* Name, const std::string& Text, bool* Rejected = nullptr) {
    Path.Assign(Name);
    FileObject Out;
    if (!CreateOutputFile(&Out, Path, 0, Text.size(), Rejected, nullptr)) return false;
    Out.Write(Text.data(), uint32_t(Text.size()));
    Out.Close();
    return true;
  }

  test_support::ScratchFolder Scratch;
  test_support::RecordingSink Sink;
  ScriptedPrompts Prompts;
  PathBuffer Path;
};

TEST_F(OutputFileTest, NewFileAndItsFoldersAreCreatedWithoutAQuestion) {
  ASSERT_TRUE(CreateAndWrite("a\\b\\c.txt", "abc"));
  EXPECT_EQ(ReadWhole("a/b/c.txt"), "abc");
  EXPECT_TRUE(Prompts.Asked.empty());
}

TEST_F(OutputFileTest, AnswersToTheReplaceQuestion) {
  WriteWhole("f.txt", "old");
  fs::permissions("f.txt", fs::perms::owner_write, fs::perm_options::remove);
  Prompts.Answers = {{1, ""}};
  ASSERT_TRUE(CreateAndWrite("f.txt", "yes"));
  EXPECT_EQ(ReadWhole("f.txt"), "yes");

  // Answers are appended, not replaced, because their index keeps growing with the questions
  // asked.
  Prompts.Answers.push_back({2, ""});
  bool Rejected = false;
  EXPECT_FALSE(CreateAndWrite("f.txt", "no", &Rejected));
  EXPECT_TRUE(Rejected);
  EXPECT_EQ(ReadWhole("f.txt"), "yes");

  Prompts.Answers.push_back({6, ""});
  EXPECT_FALSE(CreateAndWrite("f.txt", "no to all"));
  EXPECT_TRUE(Globals().NoToAll);
  // Refused by the remembered answer; the count of three below proves that no fourth question
  // came.
  EXPECT_FALSE(CreateAndWrite("f.txt", "asked no more"));
  EXPECT_EQ(Prompts.Asked.size(), 3u);
}

TEST_F(OutputFileTest, RenameKeepsTheFolderForABareName) {
  fs::create_directories("dir");
  WriteWhole("dir/a.txt", "a");
  WriteWhole("dir/new.txt", "taken too");
  fs::create_directories("other");
  // A bare name stays in dir and is taken too, so the question comes again for it; a path
  // replaces the whole name.
  Prompts.Answers = {{4, "new.txt"}, {4, "other\\new.txt"}};
  ASSERT_TRUE(CreateAndWrite("dir\\a.txt", "renamed"));
  EXPECT_EQ(Prompts.Asked, (std::vector<std::string>{"dir\\a.txt", "dir\\new.txt"}));
  EXPECT_STREQ(Path.Data(), "other\\new.txt");
  EXPECT_EQ(ReadWhole("other/new.txt"), "renamed");
  EXPECT_EQ(ReadWhole("dir/a.txt"), "a");
}

TEST_F(OutputFileTest, YesToAllIsRememberedAndCancelEndsTheRun) {
  WriteWhole("f.txt", "old");
  Prompts.Answers = {{3, ""}};
  ASSERT_TRUE(CreateAndWrite("f.txt", "one"));
  ASSERT_TRUE(CreateAndWrite("f.txt", "two"));
  EXPECT_EQ(ReadWhole("f.txt"), "two");
  EXPECT_EQ(Prompts.Asked.size(), 1u);

  // Without this the remembered yes would replace the file and the cancel answer would never be
  // asked for.
  Globals().YesToAll = false;
  Prompts.Answers.push_back({5, ""});
  EXPECT_EXIT(CreateAndWrite("f.txt", "cancel"), ::testing::ExitedWithCode(255), "");
}

TEST_F(OutputFileTest, WithoutAFileObjectTheExistingFileIsRemoved) {
  WriteWhole("f", "in the way");
  Globals().YesToAll = true;
  Path.Assign("f");
  // With no file object the call only clears the name, for instance for a folder to take it.
  EXPECT_TRUE(CreateOutputFile(nullptr, Path, 0, 0, nullptr, nullptr));
  EXPECT_FALSE(fs::exists("f"));
}

TEST_F(OutputFileTest, NoAliasToFreeWhereNamesHaveNone) {
  WriteWhole("Program files list.txt", "x");
  EXPECT_FALSE(FreeShortNameAlias("Program files list.txt", nullptr));
  EXPECT_FALSE(FreeShortNameAlias("missing.txt", nullptr));
}

} // namespace
