// Windows specifics: 8.3 aliases, the narrow (9x) branch of every call, attributes the system
// enforces, devices and pipes, and the local-time rule of the conversions.
#include "fs/file.h"
#include "fs/file_attributes.h"
#include "fs/finder.h"
#include "fs/folders.h"
#include "fs/path.h"
#include "fs/platform.h"
#include "fs/win32/system_calls.h"
#include "fs/win32/windows_api.h"
#include "support/recording_sink.h"
#include "support/scoped_lead_bytes.h"
#include "support/temp_folder.h"

#include <cctype>
#include <gtest/gtest.h>
#include <string>

namespace {

class Win32FileSystemTest : public ::testing::Test {
protected:
  ScopedLeadBytes Table;
  RecordingSink Sink;
  TempFolder Temp;
};

// Takes the place of GetVersionExA and answers as Windows 98, version 4.10, does.
BOOL WINAPI Windows98Version(LPOSVERSIONINFOA Info) {
  Info->dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
  Info->dwMajorVersion = 4;
  Info->dwMinorVersion = 10;
  return TRUE;
}

// Makes NtMajorVersion report Windows 9x for one test.
class ScopedWindows9x {
public:
  // Only one entry of the copied table is replaced, so the other calls still reach the real
  // system. The reset has to follow the switch, so that the next NtMajorVersion asks the new table
  // and does not repeat an earlier answer.
  ScopedWindows9x() {
    Calls = *ActiveSystemCalls;
    Calls.GetVersionExA = Windows98Version;
    Saved = ActiveSystemCalls;
    ActiveSystemCalls = &Calls;
    ResetNtMajorVersion();
  }
  ~ScopedWindows9x() {
    // The pointer must leave Calls before this object and the table inside it are gone.
    ActiveSystemCalls = Saved;
    ResetNtMajorVersion();
  }

private:
  SystemCalls Calls;
  const SystemCalls* Saved;
};

// Tests for the 8.3 form: a base of one to eight characters, at most three after the first dot,
// and no lower-case letters or spaces. Without a dot the whole name is the base.
bool IsShortName(const std::string& Name) {
  const size_t Dot = Name.find('.');
  const std::string Base = Name.substr(0, Dot);
  const std::string Extension = Dot == std::string::npos ? "" : Name.substr(Dot + 1);
  for (const char C : Name)
    if (std::islower(static_cast<unsigned char>(C)) || C == ' ') return false;
  return !Base.empty() && Base.size() <= 8 && Extension.size() <= 3;
}

TEST_F(Win32FileSystemTest, NtVersion) {
  EXPECT_GE(NtMajorVersion(), 5u);
}

TEST_F(Win32FileSystemTest, ShortNameAliases) {
  // The spaces, the length and the four-letter extension each rule out an 8.3 name, so the system
  // has to make an alias. SHORT.TXT already fits and gets none.
  Temp.WriteFile("A long file name.text", "long");
  Temp.WriteFile("SHORT.TXT", "short");
  FoundFile Found;
  ASSERT_TRUE(LookupFile(Temp.Path("A long file name.text").c_str(), nullptr, Found));
  // Copied because the next lookup writes into the same Found.
  const std::string Alias = Found.AltName.Data();
  ASSERT_FALSE(Alias.empty());
  EXPECT_TRUE(IsShortName(Alias)) << Alias;
  // The alias finds the same file, under its long name.
  ASSERT_TRUE(LookupFile(Temp.Path(Alias).c_str(), nullptr, Found));
  EXPECT_EQ(std::string(Found.FullName), Temp.Path("A long file name.text"));
  EXPECT_TRUE(PathExists(Temp.Path(Alias).c_str(), nullptr));
  ASSERT_TRUE(LookupFile(Temp.Path("SHORT.TXT").c_str(), nullptr, Found));
  EXPECT_TRUE(Found.AltName.Empty());
}

TEST_F(Win32FileSystemTest, NarrowCallsOnWindows9x) {
  ScopedWindows9x Old;
  // The faked major version is 4, yet the result is 0: outside the NT line the number is not
  // passed on.
  ASSERT_EQ(NtMajorVersion(), 0u);
  const std::string Folder = Temp.Path("");
  // Built unit by unit, which suits a folder path in ASCII.
  const std::u16string Name = std::u16string(Folder.begin(), Folder.end()) + u"\\nine.txt";
  FileObject File;
  ASSERT_TRUE(File.Create(nullptr, Name.c_str())); // the narrow form of the wide name is used
  File.Write("9x", 2);
  File.Close();
  EXPECT_STREQ(File.Path, (Folder + "\\nine.txt").c_str());
  FoundFile Found;
  ASSERT_TRUE(LookupFile((Folder + "\\nine.txt").c_str(), nullptr, Found));
  EXPECT_EQ(Found.FileSize, 2u);
  EXPECT_TRUE(Found.FullNameW.Empty());
  FileFinder Finder;
  Finder.SetPattern((Folder + "\\*").c_str());
  ASSERT_TRUE(Finder.NextMatch(Found));
  EXPECT_STREQ(NamePart(Found.FullName), "nine.txt");
  // The system also lists . and .. for this pattern, but the finder does not hand them out.
  EXPECT_FALSE(Finder.NextMatch(Found));
  // Folders keep their times on 9x: nothing can open them there.
  TimeValue Modified;
  Modified.Year = 2001, Modified.Month = 1, Modified.Day = 1;
  SetFolderTimes(Folder.c_str(), &Modified, nullptr, nullptr);
  ASSERT_TRUE(LookupFile(Folder.c_str(), nullptr, Found));
  EXPECT_NE(Found.WriteTime.Year, 2001);
}

TEST_F(Win32FileSystemTest, AttributesTheSystemEnforces) {
  Temp.WriteFile("ro.txt", "r");
  const std::string Name = Temp.Path("ro.txt");
  ASSERT_TRUE(WriteAttributes(Name.c_str(), nullptr, ATTRIBUTE_READONLY | ATTRIBUTE_HIDDEN));
  // The mask leaves out the higher bits, such as the archive bit, which the system may set on a
  // new file by itself.
  EXPECT_EQ(ReadAttributes(Name.c_str(), nullptr) & 0x07, ATTRIBUTE_READONLY | ATTRIBUTE_HIDDEN);
  // RemoveFile does not clear the read-only attribute by itself; a caller has to do that first, as
  // the end of this test does.
  EXPECT_FALSE(RemoveFile(Name.c_str(), nullptr));
  // Of the Unix mode only write permission has a counterpart here: 0644 clears read-only and 0444
  // sets it. The hidden attribute must survive the change.
  ASSERT_TRUE(WriteUnixPermissions(Name.c_str(), nullptr, 0644));
  EXPECT_EQ(ReadAttributes(Name.c_str(), nullptr) & ATTRIBUTE_READONLY, 0u);
  EXPECT_NE(ReadAttributes(Name.c_str(), nullptr) & ATTRIBUTE_HIDDEN, 0u);
  ASSERT_TRUE(WriteUnixPermissions(Name.c_str(), nullptr, 0444));
  EXPECT_NE(ReadAttributes(Name.c_str(), nullptr) & ATTRIBUTE_READONLY, 0u);
  ASSERT_TRUE(ClearAttributes(Name.c_str(), nullptr));
  EXPECT_TRUE(RemoveFile(Name.c_str(), nullptr));
}

// (Wine keeps no read-only attribute on folders, so this shows only that the attributes are
// what they were before.)
TEST_F(Win32FileSystemTest, ReadOnlyFolderGetsItsTimesAndKeepsItsAttributes) {
  const std::string Name = Temp.Path("ro");
  ASSERT_EQ(CreateFolder(Name.c_str(), nullptr, ATTRIBUTE_READONLY), FOLDER_CREATED);
  // Read back instead of assumed, because the system may not keep the attribute that was asked
  // for.
  const uint32_t Before = ReadAttributes(Name.c_str(), nullptr);
  TimeValue Modified;
  Modified.Year = 2003, Modified.Month = 7, Modified.Day = 8, Modified.Hour = 9;
  SetFolderTimes(Name.c_str(), &Modified, nullptr, nullptr);
  FoundFile Found;
  ASSERT_TRUE(LookupFile(Name.c_str(), nullptr, Found));
  EXPECT_TRUE(Found.WriteTime.Equals(Modified));
  EXPECT_EQ(Found.Attributes, Before);
  // A folder marked read-only cannot be removed, so the mark is taken off before the fixture
  // cleans up.
  EXPECT_TRUE(ClearAttributes(Name.c_str(), nullptr));
}

TEST_F(Win32FileSystemTest, DevicesAndPipes) {
  FileObject Device;
  // NUL is a device name that the system knows in any folder, so no file is needed.
  ASSERT_TRUE(Device.Open("NUL"));
  EXPECT_TRUE(Device.IsCharOrPipe());
  Device.Close();
  HANDLE Read, Write;
  ASSERT_TRUE(CreatePipe(&Read, &Write, nullptr, 0));
  FileObject Pipe;
  // The object takes over the read end and closes it below; the write end stays with the test.
  Pipe.Handle = reinterpret_cast<FileHandle>(Read);
  EXPECT_TRUE(Pipe.IsCharOrPipe());
  DWORD Written;
  ASSERT_TRUE(WriteFile(Write, "pipe", 4, &Written, nullptr));
  char Buffer[100000];
  // Four bytes are waiting and the write end is still open, so a read that tried to fill the whole
  // buffer would hang. It has to return with what is there.
  EXPECT_EQ(Pipe.RawRead(Buffer, sizeof Buffer), 4);
  EXPECT_TRUE(Pipe.Close());
  CloseHandle(Write);
  Temp.WriteFile("file", "f");
  FileObject Regular;
  ASSERT_TRUE(Regular.Open(Temp.Path("file").c_str()));
  EXPECT_FALSE(Regular.IsCharOrPipe());
}

// Local time and UTC differ by the bias in force now, whatever the date.
TEST_F(Win32FileSystemTest, ConversionsUseTheSystemsLocalTime) {
  const FileTime Winter = 133497216000000000ull; // 2024-01-15 00:00 UTC
  const FileTime Summer = 133654464001234567ull; // 2024-07-15 00:00:00.1234567 UTC
  for (const FileTime Utc : {Winter, Summer}) {
    // FILETIME holds the value in two halves: the low 32 bits first, then the high ones.
    const FILETIME UtcTime{DWORD(Utc), DWORD(Utc >> 32)};
    FILETIME Local;
    SYSTEMTIME Fields;
    // The expected fields come from the system's own conversion, so the test holds in whatever
    // zone and season it runs.
    ASSERT_TRUE(FileTimeToLocalFileTime(&UtcTime, &Local));
    ASSERT_TRUE(FileTimeToSystemTime(&Local, &Fields));
    TimeValue Time;
    Time.FromFileTime(Utc);
    EXPECT_EQ(Time.Year, Fields.wYear);
    EXPECT_EQ(Time.Hour, Fields.wHour);
    EXPECT_EQ(Time.Second, Fields.wSecond);
    // SYSTEMTIME ends at milliseconds, so the finer part is checked against the input. The bias is
    // a whole number of minutes and cannot change it.
    EXPECT_EQ(Time.Fraction, int32_t(Utc % 10000000));
    EXPECT_EQ(Time.ToUtc64(), Utc);
  }
}

} // namespace
