// The script's commands in their phases, and the parts they are made of.

#include "base/globals.h"
#include "base/heap.h"
#include "driver/script_commands.h"
#include "driver/script_phase.h"
#include "driver/shell.h"
#include "driver/shell_commands.h"
#include "fs/charset.h"
#include "unit/driver/script_host.h"
#include "unit/extract/test_support.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using test_support::CorePath;

namespace {

// The passes before extraction, in the order of a run.
constexpr ScriptPhase EARLY_PHASES[] = {PHASE_SETTINGS, PHASE_DIALOG_INIT, PHASE_LICENSE_DIALOG,
                                        PHASE_AFTER_LICENSE};
// The order of a whole run; a script is read anew in each pass, and each command acts in the
// passes meant for it.
constexpr ScriptPhase ALL_PHASES[] = {PHASE_SETTINGS,      PHASE_DIALOG_INIT, PHASE_LICENSE_DIALOG,
                                      PHASE_AFTER_LICENSE, PHASE_PRESETUP,    PHASE_BEFORE_EXTRACT,
                                      PHASE_AFTER_EXTRACT, PHASE_AFTER_CLOSE};

// Gives each test fresh globals, a scratch folder as the current one, a sink that answers
// questions and a host that records what the script does to the dialog.
class ScriptCommandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    InitLeadBytes();
  }
  // The passes leave both texts on the heap. They are freed here and set to null, so no later test
  // meets a pointer to freed memory.
  void TearDown() override {
    RunGlobals& G = Globals();
    FreeMemory(G.InfoText);
    FreeMemory(G.LicenseText);
    G.InfoText = G.LicenseText = nullptr;
  }
  // Runs the one script through the given passes in their order, against the fixture's host.
  void Run(const std::string& Script, std::initializer_list<ScriptPhase> Phases) {
    for (const ScriptPhase Phase : Phases)
      RunScriptPass(&Host, Script.c_str(), Phase);
  }
  void RunEarly(const std::string& Script) {
    for (const ScriptPhase Phase : EARLY_PHASES)
      RunScriptPass(&Host, Script.c_str(), Phase);
  }

  test_support::ScratchFolder Scratch;
  AnsweringSink Sink;
  ScriptHost Host;
};

TEST_F(ScriptCommandsTest, SilentAndOverwriteAcrossPasses) {
  // A missing, empty or non-numeric Silent value means 2. Mode 1 sticks, whether from the switch
  // or from Silent=1, while other modes yield to a later line. For Overwrite, 1 or no value sets
  // the yes flag, 2 the no flag and 0 clears both; the two flags do not end up set together.
  const struct {
    const char* Script;
    int SilentBefore; // SilentMode before the script (1: the command-line switch)
    int Silent;
    bool Yes;
    bool No;
  } Cases[] = {
      {"Silent", 0, 2, false, false},
      {"Silent=", 0, 2, false, false},
      {"Silent=3", 0, 3, false, false},
      {"Silent=x", 0, 2, false, false},
      {"Silent=1\nSilent=0", 0, 1, false, false},
      {"Silent=2", 1, 1, false, false},
      {"TempMode", 0, 2, false, false},
      {"TempMode\nSilent=0", 0, 0, false, false},
      {"Silent=0\nTempMode", 0, 0, false, false},
      {"Overwrite", 0, 0, true, false},
      {"Overwrite=0", 0, 0, false, false},
      {"Overwrite=1", 0, 0, true, false},
      {"Overwrite=2", 0, 0, false, true},
      {"Overwrite=1\nOverwrite=x", 0, 0, true, false},
      {"Overwrite=2\nOverwrite=1", 0, 0, true, false},
      {"Overwrite=1\nOverwrite=0", 0, 0, false, false},
  };
  for (const auto& Case : Cases) {
    ResetScriptGlobals();
    // Set after the reset, so that the reset cannot undo it.
    Globals().SilentMode = Case.SilentBefore;
    // Two passes matter for "Silent=0, TempMode": the settings pass goes from 0 to 2, then the
    // dialog pass sets 0 again and TempMode leaves it there.
    Run(Case.Script, {PHASE_SETTINGS, PHASE_DIALOG_INIT});
    EXPECT_EQ(Case.Silent, Globals().SilentMode) << Case.Script;
    EXPECT_EQ(Case.Yes, Globals().YesToAll) << Case.Script;
    EXPECT_EQ(Case.No, Globals().NoToAll) << Case.Script;
  }
  // TempMode makes 0 into 2 in pass 7 only.
  ResetScriptGlobals();
  Run("Silent=0\nTempMode", {PHASE_SETTINGS});
  EXPECT_EQ(2, Globals().SilentMode);
  EXPECT_TRUE(Globals().TempModeActive);
}

TEST_F(ScriptCommandsTest, TextsTitleAndLicence) {
  Run("Text=A\nTitle=My Setup\nText=B\nLicense=My Terms\n{\nterm one\n}\n", {PHASE_SETTINGS});
  // The settings pass skips the dialog's texts, so the same script changes neither text nor
  // caption yet.
  EXPECT_EQ(nullptr, Globals().InfoText);
  EXPECT_FALSE(Host.CaptionSet);
  Run("Text=A\nTitle=My Setup\nText=B\nLicense=My Terms\n{\nterm one\n}\n", {PHASE_DIALOG_INIT});
  ASSERT_NE(nullptr, Globals().InfoText);
  // Several Text lines are joined with <br>, while the Title between them goes to the caption.
  EXPECT_STREQ("A<br>B", Globals().InfoText);
  EXPECT_EQ("My Setup", Host.Caption);
  // The licence has a pass of its own, so its block is not kept here.
  EXPECT_EQ(nullptr, Globals().LicenseText);

  // The licence caption, and the block after the line, in the licence dialog's pass.
  ScriptHost Licence;
  RunScriptPass(&Licence, "License=My Terms\n{\nterm one\nterm two\n}\nText=C\n",
                PHASE_LICENSE_DIALOG);
  EXPECT_EQ("My Terms", Licence.Caption);
  ASSERT_NE(nullptr, Globals().LicenseText);
  // The braces are left out, and each line of the block ends in a carriage return and a line feed.
  EXPECT_STREQ("term one\r\nterm two\r\n", Globals().LicenseText);
  // Without a value the caption stays; the block is read all the same.
  ScriptHost Plain;
  RunScriptPass(&Plain, "License\n{\nonly\n}", PHASE_LICENSE_DIALOG);
  EXPECT_FALSE(Plain.CaptionSet);
  // This block replaces the earlier licence instead of being added to it. Its closing brace is
  // found although no line break follows.
  EXPECT_STREQ("only\r\n", Globals().LicenseText);

  // An empty title is set too.
  Run("Title=", {PHASE_DIALOG_INIT});
  EXPECT_EQ("", Host.Caption);
}

TEST_F(ScriptCommandsTest, PathForms) {
  PathBuffer ProgramFiles;
  GetProgramFilesFolder(ProgramFiles);
  std::string Under = ProgramFiles.Data();
  // A folder such as a drive's root may already end in a backslash, so one is added only where it
  // is missing.
  if (!Under.empty() && Under.back() != '\\') Under += '\\';
  // A plain name goes under the program files folder; a leading ".\" takes it out of there again.
  // A drive or a leading backslash leaves the path as it stands. Quotes are dropped at the ends
  // but kept inside, so "C:\a"b loses just the first one. A name of 1023 characters is accepted,
  // yet the result is the bare folder.
  const struct {
    std::string Value;
    std::string Expected;
  } Cases[] = {
      {"Tools\\App", Under + "Tools\\App"},
      {".\\Tools", "Tools"},
      {"D:Data", "D:Data"},
      {"\\Data", "\\Data"},
      {"\"C:\\My Apps\"", "C:\\My Apps"},
      {"C:\\My Apps\"", "C:\\My Apps"},
      {"\"C:\\a\"b", "C:\\a\"b"},
      {std::string(1023, 'x'), Under},
  };
  for (const auto& Case : Cases) {
    PathBuffer Result;
    EXPECT_TRUE(ComputeScriptPath(Case.Value.c_str(), Result)) << Case.Value;
    EXPECT_EQ(Case.Expected, Result.Data()) << Case.Value;
  }
  PathBuffer Ignored;
  // The limit is 1023 characters after the opening quote is dropped: 1024 letters fail, but a
  // quote and 1023 letters pass.
  EXPECT_FALSE(ComputeScriptPath(std::string(1024, 'x').c_str(), Ignored));
  EXPECT_TRUE(ComputeScriptPath(("\"" + std::string(1023, 'x')).c_str(), Ignored));

  // The command fills the destination box and its list, in pass 0 only.
  Run("Path=C:\\App", {PHASE_SETTINGS});
  EXPECT_EQ("", Host.Destination);
  Run("Path=C:\\App", {PHASE_DIALOG_INIT});
  EXPECT_EQ("C:\\App", Host.Destination);
  // One entry, although the command has now been read in two passes: the settings pass added
  // nothing.
  EXPECT_EQ(std::vector<std::string>{"C:\\App"}, Host.List);
  EXPECT_STREQ("C:\\App", Globals().ScriptPath);
}

TEST_F(ScriptCommandsTest, RegistryValueNames) {
  // Colon, backslash and slash each become one percent sign, so "C:\App" gives two in a row and
  // the length stays the same. A backslash would separate keys in a registry path.
  const struct {
    const char* Path;
    const char* Name;
  } Cases[] = {
      {"C:\\App", "C%%App"},
      {"\\\\server\\share/x", "%%server%share%x"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const auto& Case : Cases) {
    PathBuffer Name;
    RegistryValueName(Case.Path, Name);
    EXPECT_STREQ(Case.Name, Name) << Case.Path;
  }
}

TEST_F(ScriptCommandsTest, SavePathRemembersTheConfirmedDestination) {
  // Linux keeps the file under XDG_CONFIG_HOME; Windows the registry of the test's prefix.
  const ScopedEnvironment Config("XDG_CONFIG_HOME", (Scratch.Root / "config").string());
  // The clock's count makes the name new in each run, so a value left in the registry by an
  // earlier run cannot be found.
  const std::string Named =
      "C:\\VexlorSavePathTest\\" +
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  const std::string Script = "SavePath\nPath=" + Named + "\n";
  RunEarly(Script);
  // Nothing is stored under this name yet, so the script's own path stands.
  EXPECT_EQ(Named, Host.Destination);
  // Stores the chosen folder under a name made from the script's Path, not from the folder itself,
  // so the next run can find it.
  StoreSavedPath("D:\\Chosen Elsewhere");

  // The next run starts in the remembered folder and lists both.
  ResetScriptGlobals();
  ScriptHost Next;
  for (const ScriptPhase Phase : EARLY_PHASES)
    RunScriptPass(&Next, Script.c_str(), Phase);
  EXPECT_EQ("D:\\Chosen Elsewhere", Next.Destination);
  // The script's path stays first in the list, although the remembered one is in the box.
  EXPECT_EQ((std::vector<std::string>{Named, "D:\\Chosen Elsewhere"}), Next.List);

  // Without SavePath nothing is read or stored.
  ResetScriptGlobals();
  ScriptHost Without;
  RunScriptPass(&Without, ("Path=" + Named).c_str(), PHASE_DIALOG_INIT);
  EXPECT_EQ(Named, Without.Destination);
  StoreSavedPath("D:\\Never");
  // Without a Path there is no name to remember under.
  ResetScriptGlobals();
  RunScriptPass(&Host, "SavePath", PHASE_SETTINGS);
  StoreSavedPath("D:\\Never");
  ResetScriptGlobals();
  RunEarly(Script);
  // Both attempts to store "D:\Never" came after the good one, so finding the old folder proves
  // that neither was written.
  EXPECT_EQ("D:\\Chosen Elsewhere", Host.Destination);
}

TEST_F(ScriptCommandsTest, PromptTexts) {
  // Backslash and n become a line break, and a doubled backslash becomes one. Pairs are taken from
  // the left, so a\\nb gives a\nb with the n still a letter. An unknown pair or a lone backslash
  // at the end stays.
  const struct {
    const char* In;
    const char* Out;
  } Unescaped[] = {
      {"a\\nb", "a\nb"}, {"a\\\\nb", "a\\nb"}, {"x\\y", "x\\y"}, {"end\\", "end\\"}, {"", ""},
  };
  for (const auto& Case : Unescaped) {
    std::string Text = Case.In;
    // The text is changed in place, which works because an escape never gets longer.
    UnescapePrompt(Text.data());
    EXPECT_STREQ(Case.Out, Text.c_str()) << Case.In;
  }

  // A comma separates question and title if there is one, and then an @ stays in the question, as
  // in "Q@T,other". Without a comma the @ separates them, unless nothing follows it, as in "Ask@".
  const struct {
    const char* Value;
    const char* Question;
    const char* Title;
  } Questions[] = {
      {"Extract now?@Setup", "Extract now?", "Setup"},
      {"Extract\\nnow?,Setup", "Extract\nnow?", "Setup"},
      {"Q@T,other", "Q@T", "other"},
      {"Only a question", "Only a question", ""},
      {"Ask@", "Ask@", ""},
  };
  for (const auto& Case : Questions) {
    ScriptLine Line;
    Line.Value.Assign(Case.Value);
    // Must come before the parsing, which works on the fields of the line.
    SplitScriptFields(Line);
    ScriptString Question;
    ScriptString Title;
    ParseTempModeQuestion(Line, Question, Title);
    EXPECT_STREQ(Case.Question, Question) << Case.Value;
    EXPECT_STREQ(Case.Title, Title) << Case.Value;
  }
  ScriptLine Long;
  Long.Value.Assign(std::string(3000, 'q').c_str());
  SplitScriptFields(Long);
  ScriptString Question;
  ScriptString Title;
  ParseTempModeQuestion(Long, Question, Title);
  // A question of 3000 characters is cut to 2048, not refused.
  EXPECT_EQ(2048u, Question.Length());
}

class TempModeTest : public ScriptCommandsTest {
protected:
  // This override replaces the fixture's own SetUp, so that one has to be called by name.
  void SetUp() override {
    ScriptCommandsTest::SetUp();
    fs::create_directories(Temp);
  }
  // Members are built in the order of declaration, after those of the base class. Scratch
  // therefore exists when Temp is made, and Temp exists when the variables below use it.
  const fs::path Temp = Scratch.Root / "tmp";
  // The system's temporary folder is the scratch one while the test runs.
  const ScopedEnvironment TmpDir{"TMPDIR", Temp.string()};
  // TMPDIR serves Linux; Windows looks at TMP and then TEMP.
  const ScopedEnvironment Tmp{"TMP", Temp.string()};
  const ScopedEnvironment TempVariable{"TEMP", Temp.string()};
};

TEST_F(TempModeTest, TakesOnlyAFolderItCreatedItself) {
  // Names somebody prepared: a folder with a file, and a file.
  fs::create_directories(Temp / "VokSFX0");
  test_support::WriteWhole(Temp / "VokSFX0" / "planted.exe", "x");
  test_support::WriteWhole(Temp / "VokSFX1", "x");
  RunEarly("TempMode");
  // TempMode without a value asks nothing.
  EXPECT_TRUE(Sink.Questions.empty());
  EXPECT_EQ(CorePath(Temp / "VokSFX2"), Host.Destination);
  EXPECT_TRUE(fs::is_directory(Temp / "VokSFX2"));
  // Empty shows that the folder is new: numbers 0 and 1 were taken, so the search went on to 2
  // instead of using what was there.
  EXPECT_TRUE(fs::is_empty(Temp / "VokSFX2"));
  EXPECT_EQ(CorePath(Temp / "VokSFX2"), Globals().TempFolder.Data());
  EXPECT_TRUE(fs::exists(Temp / "VokSFX0" / "planted.exe"));
}

TEST_F(TempModeTest, NoFolderOfItsOwnMeansNoDestination) {
  // The temporary folder is missing: no name is offered that somebody else could create.
  const std::string Missing = (Temp / "missing").string();
  const ScopedEnvironment TmpDirMissing("TMPDIR", Missing);
  const ScopedEnvironment TmpMissing("TMP", Missing);
  const ScopedEnvironment TempMissing("TEMP", Missing);
  // A text in the box beforehand shows that the failure clears it, not merely that nothing was
  // set.
  Host.Destination = "before";
  RunEarly("TempMode");
  EXPECT_EQ("", Host.Destination);
  EXPECT_TRUE(Globals().TempFolder.Empty());
  // The missing parent is not created either.
  EXPECT_FALSE(fs::exists(Missing));
}

TEST_F(TempModeTest, QuestionAnsweredNoCancelsAndLeavesNothing) {
  Sink.Answer = BOX_RESULT_NO;
  RunEarly("TempMode=Extract\\nnow?,Setup");
  ASSERT_EQ(1u, Sink.Questions.size());
  EXPECT_EQ("Extract\nnow?", Sink.Questions[0]);
  EXPECT_EQ("Setup", Sink.Captions[0]);
  EXPECT_EQ(unsigned(BOX_ICON_QUESTION | BOX_YES_NO), Sink.LastFlags);
  EXPECT_TRUE(Globals().TempDeclined);
  EXPECT_EQ(RUN_CANCELLED, Globals().RunState);
  // The dialog was ended exactly once, with result 1.
  EXPECT_EQ(std::vector<int>{1}, Host.Ended);
  // Declining leaves no VokSFX folder behind.
  EXPECT_TRUE(fs::is_empty(Temp));
}

TEST_F(TempModeTest, QuestionAnsweredYesOrSkipped) {
  RunEarly("TempMode=Extract now?@Setup");
  // The sink's answer is left at its default, which counts as a yes here.
  EXPECT_EQ(std::vector<std::string>{"Extract now?"}, Sink.Questions);
  EXPECT_FALSE(Globals().TempDeclined);
  EXPECT_EQ(RUN_ACTIVE, Globals().RunState);
  EXPECT_TRUE(Host.Ended.empty());
  EXPECT_TRUE(fs::is_directory(Temp / "VokSFX0"));

  // The command-line switch suppresses the question.
  ResetScriptGlobals();
  // Both values are set, just as the scan of a command line with the switch leaves them.
  Globals().SilentMode = 1;
  Globals().SilentSwitch = true;
  ScriptHost Silent;
  for (const ScriptPhase Phase : EARLY_PHASES)
    RunScriptPass(&Silent, "TempMode=Extract now?@Setup", Phase);
  // Still the one question from the first run.
  EXPECT_EQ(1u, Sink.Questions.size());
  // The first run's VokSFX0 still exists, so this run gets the next number.
  EXPECT_EQ(CorePath(Temp / "VokSFX1"), Silent.Destination);
}

TEST_F(ScriptCommandsTest, ProgramCommandSplitting) {
  // A blank ends the file and is dropped, but after a closing quote it stays in front of the
  // parameters. In "setup.exe/s" the slash starts the parameters without cutting the file, so both
  // share those characters. A quote that is not closed takes the rest of the line.
  const struct {
    const char* Line;
    const char* File;
    const char* Parameters; // null: none
  } Cases[] = {
      {"setup.exe /s", "setup.exe", "/s"},
      {"\"C:\\My Apps\\run.exe\" -x", "C:\\My Apps\\run.exe", " -x"},
      {"setup.exe/s", "setup.exe/s", "/s"},
      {"readme.txt", "readme.txt", nullptr},
      {"\"never closed x", "never closed x", nullptr},
      {"a b c", "a", "b c"},
      {"\"quoted\"", "quoted", ""},
      {"", "", nullptr},
  };
  for (const auto& Case : Cases) {
    // A copy, because the function takes a writable buffer; it has to outlive File and Parameters,
    // which may point into it.
    std::string Line = Case.Line;
    const char* File = nullptr;
    const char* Parameters = nullptr;
    SplitProgramCommand(Line.data(), File, Parameters);
    EXPECT_STREQ(Case.File, File) << Case.Line;
    // Null means no parameters at all, while a closed quote with nothing after it gives an empty
    // string, so the two are compared apart.
    if (Case.Parameters == nullptr)
      EXPECT_EQ(nullptr, Parameters) << Case.Line;
    else
      EXPECT_STREQ(Case.Parameters, Parameters) << Case.Line;
  }
}

TEST_F(ScriptCommandsTest, PresetupRunsOnlyWhatExists) {
  // Neither "absent" nor "absent.exe" exists: nothing is started, nothing waited for.
  Host.Shown = true;
  Run("Presetup=absent /x", {PHASE_PRESETUP});
  EXPECT_TRUE(Host.Visibility.empty());
  // Setup belongs to the pass after closing, so these two passes ignore it.
  Run("Setup=absent /x", {PHASE_PRESETUP, PHASE_BEFORE_EXTRACT});
  EXPECT_TRUE(Host.Visibility.empty());
  // A command line of 1,014 characters or more is not run.
  RunProgram(std::string(1014, 'a').c_str(), false, nullptr);
}

TEST_F(ScriptCommandsTest, ShortcutTargets) {
  // The split asks the file system which part of the text exists, so the folders and files have to
  // be there first.
  fs::create_directories("My Apps");
  fs::create_directories("sub");
  test_support::WriteWhole("app.exe", "x");
  test_support::WriteWhole("sub/tool.exe", "x");
  // Without quotes, the longest part that exists before a blank or slash is the target, and the
  // rest are arguments. "My Apps" exists as a whole and is not split; "missing.exe -min" has no
  // part that exists and stays whole. Quotes decide by themselves, whether the file exists or not.
  const struct {
    const char* Field;
    const char* Target;
    const char* Arguments;
  } Cases[] = {
      {"app.exe", "app.exe", ""},
      {"app.exe -min", "app.exe", "-min"},
      {"app.exe -a /b", "app.exe", "-a /b"},
      {"app.exe/min", "app.exe", "/min"},
      {"\"C:\\My Apps\\x.exe\" -min", "C:\\My Apps\\x.exe", " -min"},
      {"\"never closed", "never closed", ""},
      {"missing.exe -min", "missing.exe -min", ""},
      // The last place after which the text exists wins: the folder, then the program in it.
      {"sub/tool.exe -x", "sub/tool.exe", "-x"},
      {"sub\\tool.exe -x", "sub\\tool.exe", "-x"},
      {"My Apps", "My Apps", ""},
  };
  for (const auto& Case : Cases) {
    PathBuffer Target;
    ScriptString Arguments;
    SplitShortcutTarget(Case.Field, Target, Arguments);
    EXPECT_STREQ(Case.Target, Target) << Case.Field;
    EXPECT_STREQ(Case.Arguments, Arguments) << Case.Field;
  }
}

TEST_F(ScriptCommandsTest, RootFolders) {
  // A drive counts with or without its backslash. For a network path the server and share together
  // form the root, so a folder below them is no longer one.
  const struct {
    const char* Folder;
    bool Root;
  } Cases[] = {
      {"C:\\", true},
      {"c:", true},
      {"\\", true},
      {"C:\\x", false},
      {"C:\\Program Files", false},
      {"\\\\srv\\share\\", true},
      {"\\\\srv\\share", true},
      {"\\\\srv\\share\\dir", false},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(Case.Root, IsRootFolder(Case.Folder)) << Case.Folder;
}

// Builds a destination with nested files and, beside it, a folder "outside" that a deletion must
// not reach.
class DeleteTest : public ScriptCommandsTest {
protected:
  void SetUp() override {
    ScriptCommandsTest::SetUp();
    fs::create_directories("outside");
    test_support::WriteWhole("outside/keep.tmp", "keep");
    fs::create_directories("dest/sub/deeper");
    test_support::WriteWhole("dest/a.tmp", "a");
    test_support::WriteWhole("dest/b.txt", "b");
    test_support::WriteWhole("dest/sub/c.tmp", "c");
    test_support::WriteWhole("dest/sub/deeper/d.tmp", "d");
    // Read-only, so deleting the folder above it has to cope with a file that Windows refuses to
    // remove as it is.
    fs::permissions("dest/sub/deeper/d.tmp", fs::perms::owner_read);
    fs::current_path("dest");
  }
  // Delete acts in the pass before extraction, so the tests send their values there.
  void Delete(const std::string& Value) {
    RunScriptPass(&Host, ("Delete=" + Value).c_str(), PHASE_BEFORE_EXTRACT);
  }
  std::vector<std::string> Left() { return test_support::ListTree(Scratch.Root / "dest"); }
};

TEST_F(DeleteTest, RemovesWhatMatchesInTheDestination) {
  using V = std::vector<std::string>;
  // None of these four passes is the one for Delete, so the tree must come out unchanged.
  Run("Delete=*.tmp", {PHASE_SETTINGS, PHASE_DIALOG_INIT, PHASE_PRESETUP, PHASE_AFTER_EXTRACT});
  EXPECT_EQ((V{"a.tmp", "b.txt", "sub/", "sub/c.tmp", "sub/deeper/", "sub/deeper/d.tmp"}), Left());
  Delete("*.tmp");
  // The pattern applies to the destination itself; c.tmp and d.tmp in the folders below stay.
  EXPECT_EQ((V{"b.txt", "sub/", "sub/c.tmp", "sub/deeper/", "sub/deeper/d.tmp"}), Left());
  Delete("sub\\*.tmp");
  // With a folder in the pattern, just that folder is searched: c.tmp goes, while d.tmp one level
  // deeper stays.
  EXPECT_EQ((V{"b.txt", "sub/", "sub/deeper/", "sub/deeper/d.tmp"}), Left());
  // A folder goes with everything in it, read-only files too.
  Delete("sub");
  EXPECT_EQ((V{"b.txt"}), Left());
  Delete("absent*");
  EXPECT_EQ((V{"b.txt"}), Left());
}

TEST_F(DeleteTest, NeverReachesOutside) {
  // Windows drops blanks and dots at the end of a name, so ".. " and "..." are tried as other
  // spellings of the parent. Two values enter "sub" first and then climb out twice.
  for (const char* Value : {"..\\outside\\*", "..\\*", "sub\\..\\..\\outside\\keep.tmp", "..",
                            ".. \\outside\\*", "...\\*", "sub/../../outside/*"})
    Delete(Value);
  EXPECT_TRUE(fs::exists(Scratch.Root / "outside" / "keep.tmp"));
  // The six entries SetUp made: two files at the top, two folders and one file in each of them.
  EXPECT_EQ(6u, Left().size());
  // Everything in the destination, and nothing else.
  Delete("*");
  EXPECT_TRUE(Left().empty());
  EXPECT_TRUE(fs::exists(Scratch.Root / "outside" / "keep.tmp"));
}

TEST_F(ScriptCommandsTest, MalformedScriptRunsThroughEveryPhase) {
  // Unbalanced quotes, a line without a name, commands without values and unknown lines: each pass
  // has to get through them and still carry out the lines it understands.
  std::string Script = "Title=\"unbalanced\n"
                       "Text=\"a,\"b\n"
                       "Shortcut=\"D,\"\"\"\n"
                       "=\n"
                       "Path\n"
                       "Delete=\n"
                       "Setup=\"\n"
                       "Presetup=\"\"\n"
                       "ExtSign=anything\n"
                       "garbage line without meaning\n"
                       "Silent=";
  // Longer than a script line can be, so the reader has to split it.
  Script += std::string(5000, '7') + "\n";
  // The block has no closing brace, and its last line looks like a command; it ends up both in the
  // text and as a setting.
  Script += "Text\n{\nblock line\nSilent=9\n";
  fs::create_directories("dest");
  fs::current_path("dest");
  // The full order of a run; after the dialog has closed there is no host to pass.
  for (const ScriptPhase Phase : ALL_PHASES)
    RunScriptPass(Phase == PHASE_AFTER_CLOSE ? nullptr : &Host, Script.c_str(), Phase);
  const RunGlobals& G = Globals();
  // A quote without its partner stays part of the title.
  EXPECT_EQ("\"unbalanced", Host.Caption);
  // The long Silent line is cut: its first piece sets 7; the block's line, read as a
  // command, sets 9 last.
  EXPECT_EQ(9, G.SilentMode);
  ASSERT_NE(nullptr, G.InfoText);
  // The block without its closing brace runs to the end of the script.
  EXPECT_STREQ("\"a,\"b<br>block line\r\nSilent=9\r\n", G.InfoText);
  EXPECT_EQ(RUN_ACTIVE, G.RunState);
  // None of the broken commands created anything in the destination.
  EXPECT_TRUE(fs::is_empty(Scratch.Root / "dest"));
}

} // namespace
