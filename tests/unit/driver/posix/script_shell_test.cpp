// The script's commands on Linux: programs started and waited for, .desktop shortcuts, links
// in the way of Delete and TempMode, the saved-paths file and file-system roots.

#include "base/globals.h"
#include "driver/posix/launch_text.h"
#include "driver/script_commands.h"
#include "driver/script_phase.h"
#include "driver/shell_commands.h"
#include "fs/charset.h"
#include "unit/driver/script_host.h"
#include "unit/extract/test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using test_support::CorePath;
using test_support::ReadWhole;
using test_support::WriteWhole;

namespace {

// Runs script passes with a scratch folder's "dest" as the current folder. The scripts treat the
// current folder as the destination, and the tests' relative names resolve there too.
class ScriptShellTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    InitLeadBytes();
    fs::create_directories(Scratch.Root / "dest");
    fs::current_path(Scratch.Root / "dest");
  }
  void Run(const std::string& Script, ScriptPhase Phase) {
    // The dialog is gone in the pass after closing, so that pass gets a null host.
    RunScriptPass(Phase == PHASE_AFTER_CLOSE ? nullptr : &Host, Script.c_str(), Phase);
  }
  // The "#!/bin/sh" line and the execute permission let the system start the file directly as a
  // program.
  static void WriteProgram(const fs::path& Path, const std::string& Body) {
    WriteWhole(Path, "#!/bin/sh\n" + Body);
    fs::permissions(Path, fs::perms::owner_all);
  }
  static mode_t ModeOf(const fs::path& Path) {
    struct stat Info = {};
    // lstat describes a link itself, not its target. On failure Info stays zero, so the caller
    // sees mode 0 as well as the failed check here.
    EXPECT_EQ(0, lstat(Path.c_str(), &Info)) << Path;
    return Info.st_mode & 07777;
  }

  test_support::ScratchFolder Scratch;
  AnsweringSink Sink;
  ScriptHost Host;
};

TEST_F(ScriptShellTest, PresetupGetsTheTailAndIsWaitedFor) {
  // The sleep makes the wait visible: if the pass returned early, args.txt would not exist yet
  // when it is read. The loop prints one bracketed line per argument, which shows where the words
  // were split.
  WriteProgram("tool.sh", "sleep 0.3\nfor A in \"$@\"; do echo \"[$A]\"; done > args.txt\n"
                          "pwd > where.txt\necho \"$sfxname\" > name.txt\n");
  // The tail is appended to the script's own parameters and split by the same quoting rules, so
  // "two words" arrives as one argument.
  Globals().CommandTail.Assign(" /tail \"two words\"");
  ::setenv("sfxname", "/the/stub", 1);
  Host.Shown = true;
  Run("Presetup=tool.sh a \"b c\"", PHASE_PRESETUP);
  // Waited for: its files are there as soon as the pass returns, and the dialog was hidden.
  EXPECT_EQ("[a]\n[b c]\n[/tail]\n[two words]\n", ReadWhole("args.txt"));
  EXPECT_EQ((Scratch.Root / "dest").string() + "\n", ReadWhole("where.txt"));
  EXPECT_EQ("/the/stub\n", ReadWhole("name.txt"));
  // Hidden before the program starts, shown again after it ends, and nothing more.
  EXPECT_EQ((std::vector<bool>{false, true}), Host.Visibility);

  // Setup runs after the dialog, and is waited for under TempMode.
  fs::remove("args.txt");
  // Under TempMode the pass waits for Setup, so the file can be read at once. The next test runs
  // Setup without TempMode and has to poll.
  Globals().TempModeActive = true;
  Run("Setup=tool.sh after", PHASE_AFTER_CLOSE);
  EXPECT_EQ("[after]\n[/tail]\n[two words]\n", ReadWhole("args.txt"));
}

TEST_F(ScriptShellTest, PresetupNeedsTheFileOrItsExe) {
  WriteProgram("ran.sh", "echo ran > ran.txt\n");
  // "tool" exists only as "tool.exe": Presetup starts "tool", which the PATH does not know.
  WriteWhole("tool.exe", "x");
  Run("Presetup=missing-tool", PHASE_PRESETUP);
  Run("Presetup=tool", PHASE_PRESETUP);
  EXPECT_FALSE(fs::exists("ran.txt"));
  // A name the PATH knows is started as a program.
  Run("Presetup=sh ran.sh", PHASE_PRESETUP);
  EXPECT_FALSE(fs::exists("ran.txt")) << "sh is not in the destination, nor sh.exe";
  // Setup does not ask for the file in the destination first, so "sh" is found through the PATH
  // where Presetup refused it.
  Run("Setup=sh ran.sh", PHASE_AFTER_CLOSE);
  // Nothing waits for this program, so its file is polled for up to 50 times 20 ms, one second.
  for (int I = 0; I < 50 && !fs::exists("ran.txt"); I++)
    SleepMilliseconds(20);
  EXPECT_TRUE(fs::exists("ran.txt"));
}

TEST_F(ScriptShellTest, ShortcutsAreDesktopEntries) {
  // The three variables lead the shortcut folders into the scratch folder, so the test leaves the
  // user's own menu, autostart and desktop alone.
  const ScopedEnvironment Data("XDG_DATA_HOME", (Scratch.Root / "data").string());
  const ScopedEnvironment Config("XDG_CONFIG_HOME", (Scratch.Root / "config").string());
  const ScopedEnvironment Desktop("XDG_DESKTOP_DIR", (Scratch.Root / "Desktop").string());
  WriteProgram("app.exe", "true\n");
  WriteProgram("tool.exe", "true\n");
  // P goes to the applications folder, T to autostart and D to the desktop. After the letter come
  // the target with its arguments, a subfolder, a description, a name and an icon; missing fields
  // at the end are allowed, as in the T line.
  Run("Shortcut=P,app.exe -min,Vendor\\App,My App,App\n"
      "Shortcut=T,tool.exe\n"
      "Shortcut=D,app.exe,,Desc,MyApp.lnk,icon.png\n",
      PHASE_AFTER_EXTRACT);
  const std::string Dest = (Scratch.Root / "dest").string();
  const fs::path Programs = Scratch.Root / "data/applications/Vendor/App/App.desktop";
  ASSERT_TRUE(fs::exists(Programs));
  EXPECT_EQ("[Desktop Entry]\nType=Application\nVersion=1.0\nName=App\nComment=My App\n"
            "Exec=\"" +
                Dest + "/app.exe\" \"-min\"\nPath=" + Dest + "\nTerminal=false\n",
            ReadWhole(Programs));
  EXPECT_EQ(0755u, ModeOf(Programs));
  const fs::path Startup = Scratch.Root / "config/autostart/tool.exe.desktop";
  ASSERT_TRUE(fs::exists(Startup));
  // The line ends right after the closing quote, which shows that a target without arguments gets
  // no empty argument.
  EXPECT_NE(std::string::npos, ReadWhole(Startup).find("Exec=\"" + Dest + "/tool.exe\"\n"));
  const std::string OnDesktop = ReadWhole(Scratch.Root / "Desktop/MyApp.desktop");
  // The ".lnk" of the script is dropped from both the file's name and the displayed name.
  EXPECT_NE(std::string::npos, OnDesktop.find("Name=MyApp\n"));
  EXPECT_NE(std::string::npos, OnDesktop.find("Icon=icon.png\n"));
  // Nothing but the three entries was written.
  size_t Files = 0;
  for (const char* Root : {"data", "config", "Desktop"})
    for (const auto& Entry : fs::recursive_directory_iterator(Scratch.Root / Root))
      Files += Entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(3u, Files);
}

TEST_F(ScriptShellTest, DesktopEntryQuoting) {
  DynArray<char> Text;
  // A line break in the name would start a new entry line, so it becomes a blank. In Exec, the
  // characters $, " and ` get a backslash for the quoting, and that backslash is doubled for the
  // string value, so $ turns into \\$. A percent sign would start a field code, so it is doubled.
  // The empty description and the null icon produce no line.
  BuildDesktopEntry(
      {"Na\nme\\x", "", "/opt/a b/$x\"`%.sh", "one \"two three\" 100%", "/opt/a b", nullptr}, Text);
  EXPECT_STREQ("[Desktop Entry]\nType=Application\nVersion=1.0\nName=Na me\\\\x\n"
               "Exec=\"/opt/a b/\\\\$x\\\\\"\\\\`%%.sh\" \"one\" \"two three\" \"100%%\"\n"
               "Path=/opt/a b\nTerminal=false\n",
               Text.Begin());
  const char* Words[4];
  DynArray<char> Storage;
  // Blanks and tabs separate words, and leading blanks make no empty word. Quotes keep the two
  // blanks in "b  c" and vanish from the result; d"e" joins into the one word de.
  EXPECT_EQ(3u, SplitCommandWords("  a \"b  c\"\td\"e\"", Storage, Words, 4));
  EXPECT_STREQ("a", Words[0]);
  EXPECT_STREQ("b  c", Words[1]);
  EXPECT_STREQ("de", Words[2]);
}

TEST_F(ScriptShellTest, DeleteRemovesLinksNeverWhatTheyPointAt) {
  const fs::path Outside = Scratch.Root / "outside";
  fs::create_directories(Outside / "inner");
  WriteWhole(Outside / "keep.txt", "keep");
  WriteWhole(Outside / "inner" / "deep.txt", "deep");
  // Read-only for its owner, so that a permission change made through the link would show in the
  // mode check at the end.
  fs::permissions(Outside / "keep.txt", fs::perms::owner_read);
  fs::create_directory_symlink(Outside, "folder-link");
  fs::create_symlink(Outside / "keep.txt", "file-link");
  fs::create_symlink(Scratch.Root / "nowhere", "dangling");
  fs::create_directories("real");
  fs::create_directory_symlink(Outside / "inner", "real/nested-link");
  WriteWhole("real/file", "x");
  // Without write permission on the folder, an ordinary user cannot remove its entries. Delete
  // therefore has to make it writable first, yet must not do the same to what a link points at.
  fs::permissions("real", fs::perms::owner_read | fs::perms::owner_exec);

  // Through a linked folder nothing is deleted at all.
  Run("Delete=folder-link\\*\nDelete=real\\nested-link\\*", PHASE_BEFORE_EXTRACT);
  EXPECT_TRUE(fs::exists(Outside / "keep.txt"));
  EXPECT_TRUE(fs::exists(Outside / "inner" / "deep.txt"));

  // The pattern matches both kinds of link, the dangling one and the real folder, so each must go
  // without a step into "outside".
  Run("Delete=*", PHASE_BEFORE_EXTRACT);
  EXPECT_TRUE(fs::is_empty(Scratch.Root / "dest"));
  EXPECT_EQ("keep", ReadWhole(Outside / "keep.txt"));
  EXPECT_EQ("deep", ReadWhole(Outside / "inner" / "deep.txt"));
  // Still 0400: the target's permissions were not touched on the way.
  EXPECT_EQ(0400u, ModeOf(Outside / "keep.txt"));
}

TEST_F(ScriptShellTest, RemoveTreeNeverFollowsALinkAtTheTop) {
  fs::create_directories(Scratch.Root / "target");
  WriteWhole(Scratch.Root / "target" / "t.txt", "t");
  fs::create_directory_symlink(Scratch.Root / "target", "top-link");
  EXPECT_TRUE(IsLinkItem("top-link", nullptr));
  EXPECT_TRUE(RemoveTree(CorePath(Scratch.Root / "dest" / "top-link").c_str(), nullptr));
  // symlink_status looks at the link itself, so a link left dangling would still count as present.
  EXPECT_FALSE(fs::exists(fs::symlink_status("top-link")));
  EXPECT_EQ("t", ReadWhole(Scratch.Root / "target" / "t.txt"));
  // The same with a trailing separator, which would otherwise name the link's target.
  fs::create_directory_symlink(Scratch.Root / "target", "top-link");
  EXPECT_TRUE(RemoveTree("top-link\\", nullptr));
  EXPECT_EQ("t", ReadWhole(Scratch.Root / "target" / "t.txt"));
}

TEST_F(ScriptShellTest, TempFolderIsPrivateAndNeverAPlantedName) {
  const fs::path Temp = Scratch.Root / "tmp";
  fs::create_directories(Temp);
  const ScopedEnvironment TmpDir("TMPDIR", Temp.string());
  const fs::path Elsewhere = Scratch.Root / "elsewhere";
  fs::create_directories(Elsewhere);
  // The first two names are taken by links: one to an existing folder, one to nothing. An
  // existence test that follows links would call the second name free.
  fs::create_directory_symlink(Elsewhere, Temp / "VokSFX0");
  fs::create_symlink(Scratch.Root / "missing", Temp / "VokSFX1");
  // The settings pass switches the mode on, and the pass after the licence picks the folder and
  // fills the destination.
  RunScriptPass(&Host, "TempMode", PHASE_SETTINGS);
  RunScriptPass(&Host, "TempMode", PHASE_AFTER_LICENSE);
  EXPECT_EQ(CorePath(Temp / "VokSFX2"), Host.Destination);
  // The system's temporary folder is often shared, so the new folder is open to its owner alone.
  EXPECT_EQ(0700u, ModeOf(Temp / "VokSFX2"));
  EXPECT_TRUE(fs::is_empty(Elsewhere));
  EXPECT_FALSE(fs::exists(Scratch.Root / "missing"));
}

TEST_F(ScriptShellTest, SavedPathsFileKeepsOtherEntries) {
  const ScopedEnvironment Config("XDG_CONFIG_HOME", (Scratch.Root / "cfg").string());
  ASSERT_TRUE(WriteSavedPath("C%%One", "\\opt\\one"));
  ASSERT_TRUE(WriteSavedPath("C%%Two", "\\opt\\two"));
  // Storing a name again replaces its entry and moves it to the end, which is why Two comes first
  // in the file.
  ASSERT_TRUE(WriteSavedPath("C%%One", "\\opt\\uno"));
  // A tab separates name and path in the file and a line break ends the entry, so values holding
  // them are refused.
  EXPECT_FALSE(WriteSavedPath("bad\tname", "\\x"));
  EXPECT_FALSE(WriteSavedPath("C%%Three", "\\line\nbreak"));
  const fs::path File = Scratch.Root / "cfg/vexlor-sfx/saved-paths";
  // The file holds the system's slashes; reading an entry turns them back into backslashes.
  EXPECT_EQ("C%%Two\t/opt/two\nC%%One\t/opt/uno\n", ReadWhole(File));
  EXPECT_EQ(0600u, ModeOf(File));
  EXPECT_EQ(0700u, ModeOf(Scratch.Root / "cfg/vexlor-sfx"));
  PathBuffer Path;
  EXPECT_TRUE(ReadSavedPath("C%%One", Path));
  EXPECT_STREQ("\\opt\\uno", Path);
  // "C%%" is the beginning of stored names, so this shows that the whole name must match.
  EXPECT_FALSE(ReadSavedPath("C%%", Path));
  EXPECT_FALSE(ReadSavedPath("C%%Three", Path));
}

TEST_F(ScriptShellTest, FileSystemRootsAndFolders) {
  EXPECT_TRUE(IsMountRoot("\\"));
  EXPECT_TRUE(IsRootFolder("\\"));
  // /proc is a mount of its own on Linux, so a folder where another file system begins counts as a
  // root as well.
  if (fs::exists("/proc/self")) EXPECT_TRUE(IsRootFolder("\\proc"));
  EXPECT_FALSE(IsRootFolder(CorePath(Scratch.Root / "dest").c_str()));

  const ScopedEnvironment Home("HOME", "/home/someone");
  // The XDG rules have relative paths ignored, so the start menu falls back to .local/share under
  // HOME.
  const ScopedEnvironment Data("XDG_DATA_HOME", "relative/ignored");
  PathBuffer Folder;
  ASSERT_TRUE(GetSpecialFolderPath(SPECIAL_START_MENU, Folder));
  EXPECT_STREQ("\\home\\someone\\.local\\share\\applications", Folder);
  GetProgramFilesFolder(Folder);
  // The superuser installs for the whole system under /opt, other users below their own home.
  EXPECT_STREQ(geteuid() == 0 ? "\\opt" : "\\home\\someone\\.local\\opt", Folder);
}

} // namespace
