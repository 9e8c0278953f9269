// The script's commands on Windows: shell links read back through the shell, tree removal,
// and the environment.

#include "base/globals.h"
#include "driver/shell_commands.h"
#include "fs/charset.h"
#include "unit/extract/test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <windows.h>
// The shell headers need the types of windows.h.
#include <objbase.h>
#include <shlobj.h>

namespace fs = std::filesystem;
using test_support::CorePath;

namespace {

class WinScriptShellTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    InitLeadBytes();
  }
  // The tests create files by relative names such as "app.exe" and then look for them under
  // Scratch.Root, so this folder has to be the current one while they run.
  test_support::ScratchFolder Scratch;
};

struct LinkFields {
  std::string Path, Arguments, Description, Folder, Icon;
};

// Loads a .lnk file through the shell's own COM object and copies out its fields. If the object
// cannot be created or the file cannot be loaded, the fields stay empty and the caller's
// comparisons fail.
LinkFields ReadLink(const std::string& Link) {
  LinkFields Out;
  (void)CoInitialize(nullptr);
  IShellLinkA* Shell = nullptr;
  IPersistFile* File = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 reinterpret_cast<void**>(&Shell))) &&
      SUCCEEDED(Shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&File)))) {
    // Widens byte by byte, which gives the right path only for ASCII names.
    const std::wstring Wide(Link.begin(), Link.end());
    if (SUCCEEDED(File->Load(Wide.c_str(), STGM_READ))) {
      char Text[1024] = {};
      int Index = 0;
      // SLGP_RAWPATH asks for the path as the link stores it.
      Shell->GetPath(Text, sizeof Text, nullptr, SLGP_RAWPATH);
      Out.Path = Text;
      Shell->GetArguments(Text, sizeof Text);
      Out.Arguments = Text;
      Shell->GetDescription(Text, sizeof Text);
      Out.Description = Text;
      Shell->GetWorkingDirectory(Text, sizeof Text);
      Out.Folder = Text;
      Shell->GetIconLocation(Text, sizeof Text, &Index);
      Out.Icon = Text;
    }
  }
  // Both interfaces must be released before CoUninitialize. Either may still be null when an
  // earlier step failed.
  if (File != nullptr) File->Release();
  if (Shell != nullptr) Shell->Release();
  CoUninitialize();
  return Out;
}

TEST_F(WinScriptShellTest, ShellLinksReadBack) {
  test_support::WriteWhole("app.exe", "x");
  const std::string Target = CorePath(Scratch.Root / "app.exe");
  const std::string Link = CorePath(Scratch.Root / "App.lnk");
  ASSERT_TRUE(CreateShortcut(Target.c_str(), Link.c_str(), "My App", "-min", "app.ico"));
  const LinkFields Fields = ReadLink(Link);
  EXPECT_EQ(0, CompareNoCase(Target.c_str(), Fields.Path.c_str())) << Fields.Path;
  EXPECT_EQ("-min", Fields.Arguments);
  EXPECT_EQ("My App", Fields.Description);
  // CreateShortcut is given no working folder, so it takes the one that holds the target.
  EXPECT_EQ(0, CompareNoCase(CorePath(Scratch.Root).c_str(), Fields.Folder.c_str()))
      << Fields.Folder;
  EXPECT_EQ("app.ico", Fields.Icon);

  // Without arguments and icon; a target in a drive root keeps the root as its folder.
  const std::string Plain = CorePath(Scratch.Root / "Plain.lnk");
  // The backslash has to stay: "C:" alone would mean the current folder of that drive, not its
  // root.
  ASSERT_TRUE(CreateShortcut("C:\\tool.exe", Plain.c_str(), "", nullptr, nullptr));
  const LinkFields Root = ReadLink(Plain);
  EXPECT_EQ("", Root.Arguments);
  EXPECT_EQ(0, CompareNoCase("C:\\", Root.Folder.c_str())) << Root.Folder;
}

TEST_F(WinScriptShellTest, RemoveTreeTakesReadOnlyAndDeepItems) {
  fs::create_directories("top/a/b");
  test_support::WriteWhole("top/a/b/locked.txt", "x");
  // Windows refuses to delete a read-only file, so RemoveTree must deal with the attribute first.
  SetFileAttributesA("top\\a\\b\\locked.txt", FILE_ATTRIBUTE_READONLY);
  SetFileAttributesA("top\\a", FILE_ATTRIBUTE_READONLY);
  // Deeper than MAX_PATH.
  std::wstring Deep = L"\\\\?\\" + (Scratch.Root / "top").wstring();
  for (int I = 0; I < 30; I++) {
    Deep += L"\\folder-with-a-long-name";
    ASSERT_TRUE(CreateDirectoryW(Deep.c_str(), nullptr));
  }
  ASSERT_GT(Deep.size(), 300u);
  // An ordinary folder and a read-only file must not be taken for links.
  EXPECT_FALSE(IsLinkItem(CorePath(Scratch.Root / "top").c_str(), nullptr));
  EXPECT_FALSE(IsLinkItem(CorePath(Scratch.Root / "top/a/b/locked.txt").c_str(), nullptr));
  EXPECT_TRUE(RemoveTree(CorePath(Scratch.Root / "top").c_str(), nullptr));
  EXPECT_FALSE(fs::exists(Scratch.Root / "top"));
}

TEST_F(WinScriptShellTest, EnvironmentAndFolders) {
  char Out[4096];
  ASSERT_TRUE(ExpandEnvironment("%WINDIR%\\x", Out, sizeof Out));
  // A first character other than "%" shows that the variable was replaced, wherever Windows is
  // installed.
  EXPECT_NE('%', Out[0]);
  // An unset variable is no failure: the call succeeds and leaves the name as written.
  EXPECT_TRUE(ExpandEnvironment("%VEXLOR_UNSET_VARIABLE%", Out, sizeof Out));
  EXPECT_STREQ("%VEXLOR_UNSET_VARIABLE%", Out);
  // With C:\Windows the result would need 21 bytes including the final zero, so 8 are too few and
  // the call must report it.
  EXPECT_FALSE(ExpandEnvironment("%WINDIR%%WINDIR%", Out, 8));

  PathBuffer Folder;
  GetProgramFilesFolder(Folder);
  EXPECT_FALSE(Folder.Empty());
  for (const SpecialFolder Which :
       {SPECIAL_PROGRAMS, SPECIAL_START_MENU, SPECIAL_STARTUP, SPECIAL_DESKTOP}) {
    // Folder is reused for each kind, so the return value is checked before the path; the number
    // in the message tells which kind failed.
    EXPECT_TRUE(GetSpecialFolderPath(Which, Folder)) << int(Which);
    EXPECT_TRUE(fs::path(Folder.Data()).is_absolute()) << Folder.Data();
  }
  EXPECT_TRUE(GetTempFolder(Folder));
}

} // namespace
