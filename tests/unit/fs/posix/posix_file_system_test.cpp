// The Linux mapping: "\" at the system boundary, attributes as permission bits, links.
#include "fs/file.h"
#include "fs/file_attributes.h"
#include "fs/finder.h"
#include "fs/folders.h"
#include "fs/path.h"
#include "fs/platform.h"
#include "support/recording_sink.h"
#include "support/scoped_lead_bytes.h"
#include "support/temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Temp gives each name in two forms: Path in the backslash form that the tested functions take,
// and Native for direct calls to the system.
class PosixFileSystemTest : public ::testing::Test {
protected:
  // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a test notices
  // if one of them gets through.
  mode_t ModeOf(const std::string& Relative) {
    struct stat Info;
    EXPECT_EQ(stat(Temp.Native(Relative).c_str(), &Info), 0);
    return Info.st_mode & 07777;
  }

  ScopedLeadBytes Table;
  RecordingSink Sink;
  TempFolder Temp;
};

TEST_F(PosixFileSystemTest, BackslashesBecomeSlashesAtTheSystem) {
  EXPECT_EQ(NtMajorVersion(), 0u);
  const std::string Root = Temp.Path("");
  EXPECT_EQ(Root[0], '\\');
  // The last component is not created as a folder, otherwise the Create below could not make a
  // file of that name.
  CreateFolderPath((Root + "\\a\\b\\f.txt").c_str(), nullptr, true);
  FileObject File;
  ASSERT_TRUE(File.Create((Root + "\\a\\b\\f.txt").c_str()));
  File.Close();
  EXPECT_TRUE(std::filesystem::exists(Temp.Native("a/b/f.txt")));
  // Slashes work as well.
  EXPECT_TRUE(PathExists((Temp.Native("a").string() + "/b/f.txt").c_str(), nullptr));
}

TEST_F(PosixFileSystemTest, GetFullPathUsesTheCurrentFolder) {
  // The current folder belongs to the whole process, so it is put back for the tests that follow.
  const std::filesystem::path Saved = std::filesystem::current_path();
  std::filesystem::current_path(Temp.Native());
  char Out[PATH_CAPACITY];
  // No folder sub exists here: the .. is resolved in the text, without asking the system.
  GetFullPath("sub\\..\\x.txt", Out);
  EXPECT_EQ(std::string(Out), Temp.Path("x.txt"));
  GetFullPath("..", Out);
  EXPECT_EQ(std::string(Out), ToCoreForm(Temp.Native().parent_path()));
  // Going up from the root stays at the root.
  GetFullPath("\\..\\..", Out);
  EXPECT_STREQ(Out, "\\");
  std::filesystem::current_path(Saved);
}

TEST_F(PosixFileSystemTest, NamesWithBackslashesAreSkippedByTheFinder) {
  Temp.WriteFile("plain.txt", "p");
  // The file is made with open itself, because the tested functions would turn the backslash into
  // a slash and look for a folder named odd.
  const int Fd =
      open((Temp.Native().string() + "/odd\\name.txt").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(Fd, 0);
  close(Fd);
  FileFinder Finder;
  Finder.SetPattern(Temp.Path("*").c_str());
  FoundFile Found;
  int Count = 0;
  while (Finder.NextMatch(Found)) {
    // A finder that let the odd file through would show up here too: NamePart would split its name
    // at the backslash.
    EXPECT_STREQ(NamePart(Found.FullName), "plain.txt");
    Count++;
  }
  EXPECT_EQ(Count, 1);
}

TEST_F(PosixFileSystemTest, ReadOnlyClearsTheWriteBits) {
  // The expected modes depend on the umask, so it is fixed for the test and restored at the end.
  // The chmod below is not subject to it and really sets 0664.
  const mode_t Saved = umask(022);
  Temp.WriteFile("f", "x");
  chmod(Temp.Native("f").c_str(), 0664);
  const std::string Name = Temp.Path("f");
  ASSERT_TRUE(WriteAttributes(Name.c_str(), nullptr, ATTRIBUTE_READONLY | ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(ModeOf("f"), 0444u);
  EXPECT_EQ(ReadAttributes(Name.c_str(), nullptr), ATTRIBUTE_READONLY | ATTRIBUTE_ARCHIVE);
  ASSERT_TRUE(WriteAttributes(Name.c_str(), nullptr, ATTRIBUTE_ARCHIVE));
  // The earlier 0664 is not remembered. The write bits that the umask allows, 0222 without 022,
  // are added to 0444 and give 0644.
  EXPECT_EQ(ModeOf("f"), 0644u); // the owner's bit back, the others under the umask
  EXPECT_EQ(ReadAttributes(Name.c_str(), nullptr), ATTRIBUTE_ARCHIVE);
  // A read-only folder keeps its write bits: its files must still be created in it.
  ASSERT_EQ(CreateFolder(Temp.Path("d").c_str(), nullptr, ATTRIBUTE_READONLY), FOLDER_CREATED);
  EXPECT_EQ(ModeOf("d"), 0755u);
  umask(Saved);
}

TEST_F(PosixFileSystemTest, UnixPermissionsUnderTheUmask) {
  const mode_t Saved = umask(027);
  Temp.WriteFile("f", "x");
  const std::string Name = Temp.Path("f");
  // The umask 027 is removed from each mode: 0777 becomes 0750, and 0400 has nothing to lose. The
  // setuid bit of 04755 is dropped, and so is the file type in 0100644, which leaves 0640.
  struct Case {
    uint32_t Mode;
    mode_t Expected;
  } Cases[] = {{0754, 0750}, {0777, 0750}, {04755, 0750}, {0400, 0400}, {0100644, 0640}};
  for (const Case& C : Cases) {
    ASSERT_TRUE(WriteUnixPermissions(Name.c_str(), nullptr, C.Mode));
    EXPECT_EQ(ModeOf("f"), C.Expected) << std::oct << C.Mode;
  }
  umask(Saved);
  EXPECT_FALSE(WriteUnixPermissions(Temp.Path("missing").c_str(), nullptr, 0644));
}

TEST_F(PosixFileSystemTest, CreateDoesNotWriteThroughALink) {
  Temp.WriteFile("target", "precious");
  std::filesystem::create_symlink(Temp.Native("target"), Temp.Native("link"));
  // A plain creating open would follow this link and make the file gone, so the refusal must not
  // depend on the target being there.
  std::filesystem::create_symlink(Temp.Native("gone"), Temp.Native("dangling"));
  FileObject File;
  EXPECT_FALSE(File.Create(Temp.Path("link").c_str()));
  EXPECT_FALSE(File.Create(Temp.Path("dangling").c_str()));
  EXPECT_EQ(Temp.ReadFile("target"), "precious");
  EXPECT_FALSE(Temp.Exists("gone"));
  // Both links exist as names; the dangling one is no folder.
  EXPECT_TRUE(PathExists(Temp.Path("dangling").c_str(), nullptr));
  EXPECT_FALSE(IsFolderAttr(ReadAttributes(Temp.Path("dangling").c_str(), nullptr)));
  // Removing takes away the link, not the file it points to.
  EXPECT_TRUE(RemoveFile(Temp.Path("link").c_str(), nullptr));
  EXPECT_EQ(Temp.ReadFile("target"), "precious");
}

TEST_F(PosixFileSystemTest, FoldersAndDevicesAreNoFiles) {
  FileObject File;
  // On Linux a folder can be opened for reading, so the system's open alone would not refuse it.
  EXPECT_FALSE(File.Open(Temp.Path("").c_str()));
  ASSERT_TRUE(File.Open("/dev/null"));
  EXPECT_TRUE(File.IsCharOrPipe());
  File.Close();
  Temp.WriteFile("regular", "r");
  ASSERT_TRUE(File.Open(Temp.Path("regular").c_str()));
  EXPECT_FALSE(File.IsCharOrPipe());
  File.Close();
  int Pipe[2];
  ASSERT_EQ(pipe(Pipe), 0);
  // The object takes over the read end, and its Close closes it. Only the write end is left to
  // close by hand.
  File.Handle = Pipe[0];
  EXPECT_TRUE(File.IsCharOrPipe());
  EXPECT_TRUE(File.Close());
  close(Pipe[1]);
}

} // namespace
