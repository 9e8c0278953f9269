// Descriptors from "ACL" sub-blocks on Windows: which call gets them, with which flags, how
// often the privileges are asked for, and that only a well-formed descriptor reaches the
// system. Wine's SetFileSecurity accepts nearly everything, so the calls go through a fake.
#include "base/globals.h"
#include "extract/extract_options.h"
#include "extract/extract_session.h"
#include "extract/security.h"
#include "extract/security_descriptor.h"
#include "extract/win32/security_calls.h"
#include "fs/charset.h"
#include "fs/win32/system_calls.h"
#include "unit/extract/security_fixture.h"
#include "unit/extract/stream_archive.h"
#include "unit/extract/test_archive.h"
#include "unit/extract/test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using security_fixture::Bytes;
using security_fixture::GoodDescriptor;
using stream_archive::AddSecurity;
using stream_archive::AddStream;
using test_archive::Builder;

namespace {

// Runs whole extractions over small built archives while the security calls land in fakes, so that
// a test can check what would have reached the system. The fakes are plain functions without a
// context argument, so they find their answers and keep their records through the global Fake,
// which SetUp points at the fixture's State. A test therefore changes the answers in State before
// it calls Extract and reads the recorded calls afterwards. The call tables are global pointers
// too and outlive a test, which is why TearDown puts the real ones back.
struct SetCall {
  bool Wide = false;
  std::string Name;
  DWORD Information = 0;
  Bytes Descriptor;
};

// What the fake system calls answer and what they saw.
struct FakeSecurity {
  bool TokenOpens = true;
  // What FakeAdjust leaves as the last error. AdjustTokenPrivileges returns TRUE even when it
  // could not assign a privilege, so a privilege that is not held has to be played through this
  // value, not through a FALSE result.
  DWORD AdjustError = ERROR_SUCCESS;
  BOOL SetResult = TRUE;
  int TokenOpened = 0;
  std::vector<std::string> PrivilegesAdjusted;
  std::vector<SetCall> Sets;
};
FakeSecurity* Fake = nullptr;

BOOL WINAPI FakeOpenToken(HANDLE, DWORD Access, PHANDLE Token) {
  // Counted before the refusal below, so that failed attempts show up in the tests that expect a
  // single one.
  Fake->TokenOpened++;
  EXPECT_EQ(Access, DWORD(TOKEN_ADJUST_PRIVILEGES));
  if (!Fake->TokenOpens) return FALSE;
  // A handle CloseHandle accepts.
  return DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), Token, 0,
                         FALSE, DUPLICATE_SAME_ACCESS);
}

BOOL WINAPI FakeLookup(LPCSTR, LPCSTR Name, PLUID Luid) {
  Fake->PrivilegesAdjusted.emplace_back(Name);
  // The number of lookups so far serves as the identifier: 1 for the first privilege, 2 for the
  // second, so two names do not share one.
  Luid->LowPart = DWORD(Fake->PrivilegesAdjusted.size());
  Luid->HighPart = 0;
  return TRUE;
}

BOOL WINAPI FakeAdjust(HANDLE, BOOL DisableAll, PTOKEN_PRIVILEGES List, DWORD, PTOKEN_PRIVILEGES,
                       PDWORD) {
  EXPECT_FALSE(DisableAll);
  EXPECT_EQ(List->PrivilegeCount, 1u);
  EXPECT_EQ(List->Privileges[0].Attributes, DWORD(SE_PRIVILEGE_ENABLED));
  // Set as the last step before returning, because a call made after it could overwrite the error
  // that the caller reads.
  SetLastError(Fake->AdjustError);
  return TRUE;
}

// The call passes no size, so the length comes from the descriptor itself, which must be well
// formed and in one block. The bytes are copied because the tests compare them after the
// extraction has ended.
Bytes Copy(PSECURITY_DESCRIPTOR Descriptor) {
  const auto* P = static_cast<const uint8_t*>(Descriptor);
  return Bytes(P, P + GetSecurityDescriptorLength(Descriptor));
}

BOOL WINAPI FakeSetA(LPCSTR Name, SECURITY_INFORMATION Information, PSECURITY_DESCRIPTOR D) {
  Fake->Sets.push_back({false, Name, Information, Copy(D)});
  return Fake->SetResult;
}

BOOL WINAPI FakeSetW(LPCWSTR Name, SECURITY_INFORMATION Information, PSECURITY_DESCRIPTOR D) {
  char Narrow[1024];
  // Narrowed so that both calls fill the same record; Wide keeps them apart. A character without a
  // narrow form arrives as a question mark.
  EXPECT_TRUE(ToNarrow(reinterpret_cast<const WideChar*>(Name), Narrow, sizeof Narrow));
  Fake->Sets.push_back({true, Narrow, Information, Copy(D)});
  return Fake->SetResult;
}

const SecurityCalls FAKE_CALLS = {FakeOpenToken, FakeLookup, FakeAdjust, FakeSetA, FakeSetW};

BOOL WINAPI Windows98Version(LPOSVERSIONINFOA Info) {
  Info->dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
  Info->dwMajorVersion = 4;
  Info->dwMinorVersion = 10;
  return TRUE;
}

std::string AsString(const Bytes& B) {
  return std::string(B.begin(), B.end());
}

class SecurityApplyTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The exit code and SecurityPrivilegeHeld live in the globals; without the reset they would
    // carry over from the test before.
    ResetGlobals();
    InitLeadBytes();
    Fake = &State;
    ActiveSecurityCalls = &FAKE_CALLS;
  }
  void TearDown() override {
    ActiveSecurityCalls = &WIN32_SECURITY_CALLS;
    Fake = nullptr;
    // Set only by PretendWindows98. VersionCalls is a member of the fixture, so the global pointer
    // must leave it before the fixture is destroyed.
    if (SavedCalls != nullptr) {
      ActiveSystemCalls = SavedCalls;
      ResetNtMajorVersion();
    }
  }

  // NtMajorVersion reports Windows 98 until the test ends.
  void PretendWindows98() {
    // A copy of the active table with one entry replaced: the extraction still does its file work
    // through the other calls.
    VersionCalls = *ActiveSystemCalls;
    VersionCalls.GetVersionExA = Windows98Version;
    SavedCalls = ActiveSystemCalls;
    ActiveSystemCalls = &VersionCalls;
    ResetNtMajorVersion();
  }

  void Extract(const Builder& Archive, bool RestoreSecurity = true) {
    Archive.Save((Scratch.Root / "arc.vok").string());
    fs::create_directories(Out);
    // The archive is named relative to this folder, hence the "..\\" below, and the entries are
    // created in it. Going back at the end matters because Windows does not remove a folder that
    // is some process's current one.
    fs::current_path(Out);
    auto Options = std::make_unique<ExtractOptions>();
    SetUpSfxOptions(*Options, "..\\arc.vok");
    // Assigned after SetUpSfxOptions so that the test's choice has the last word.
    Options->RestoreSecurity = RestoreSecurity;
    auto Session = std::make_unique<ExtractSession>();
    Session->Run(*Options);
    fs::current_path(Scratch.Root);
  }

  ExitCode Code() const { return Globals().ExitState.Code; }

  test_support::ScratchFolder Scratch;
  test_support::RecordingSink Sink;
  // Initialised from Scratch, which must therefore stay declared above it.
  fs::path Out = Scratch.Root / "out";
  FakeSecurity State;
  SystemCalls VersionCalls{};
  const SystemCalls* SavedCalls = nullptr;
};

TEST_F(SecurityApplyTest, SetsTheDescriptorWithoutTheSystemListUnlessPrivileged) {
  const Bytes Descriptor = GoodDescriptor({.WithSacl = true});
  // The privilege is not granted, so the expected flags below lack the system list although the
  // descriptor contains one.
  State.AdjustError = ERROR_NOT_ALL_ASSIGNED;
  Builder A;
  A.Add({.Name = "plain.txt", .Data = "p"});
  AddSecurity(A, AsString(Descriptor));
  A.Add({.Name = "wide.txt", .Data = "w", .Utf8Name = "\xd0\x96.txt"});
  AddSecurity(A, AsString(Descriptor));
  A.End();
  Extract(A);
  EXPECT_EQ(Code(), EXIT_OK);
  ASSERT_EQ(State.Sets.size(), 2u);
  // The narrow call for a name without a wide form, the wide call for one with it.
  EXPECT_FALSE(State.Sets[0].Wide);
  EXPECT_EQ(State.Sets[0].Name, "plain.txt");
  EXPECT_TRUE(State.Sets[1].Wide);
  EXPECT_EQ(State.Sets[1].Name, "?.txt"); // the letter has no form in code page 1252
  for (const SetCall& Call : State.Sets) {
    EXPECT_EQ(Call.Information, DWORD(OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                      DACL_SECURITY_INFORMATION));
    // The descriptor arrives whole, system list included; only the flags tell the system to leave
    // that list alone.
    EXPECT_EQ(Call.Descriptor, Descriptor);
  }
  // Asked once for the run: both privileges, the security one first.
  EXPECT_EQ(State.TokenOpened, 1);
  EXPECT_EQ(State.PrivilegesAdjusted,
            (std::vector<std::string>{"SeSecurityPrivilege", "SeRestorePrivilege"}));
}

TEST_F(SecurityApplyTest, AsksForTheSystemListWhenThePrivilegeIsHeld) {
  Builder A;
  A.Add({.Name = "f.txt", .Data = "f"});
  AddSecurity(A, AsString(GoodDescriptor({})));
  A.End();
  Extract(A);
  ASSERT_EQ(State.Sets.size(), 1u);
  // Owner 1, group 2, DACL 4 and SACL 8 add up to 15. The SACL bit is the one that depends on the
  // privilege.
  EXPECT_EQ(State.Sets[0].Information, DWORD(15));
  EXPECT_TRUE(Globals().SecurityPrivilegeHeld);
}

TEST_F(SecurityApplyTest, PrivilegesAreTriedOnceEvenWhenTheyFail) {
  State.TokenOpens = false;
  Builder A;
  for (const char* Name : {"1.txt", "2.txt", "3.txt"}) {
    A.Add({.Name = Name, .Data = "x"});
    AddSecurity(A, AsString(GoodDescriptor({})));
  }
  A.End();
  Extract(A);
  EXPECT_EQ(State.TokenOpened, 1);
  // Without a token no privilege is even looked up, yet the three descriptors are still applied,
  // with 7: owner, group and DACL.
  EXPECT_TRUE(State.PrivilegesAdjusted.empty());
  ASSERT_EQ(State.Sets.size(), 3u);
  EXPECT_EQ(State.Sets[2].Information, DWORD(7));
}

TEST_F(SecurityApplyTest, MalformedDescriptorsNeverReachTheSystem) {
  security_fixture::Parts P;
  // P receives the offsets of the parts within Good, which the damage below is aimed by.
  const Bytes Good = GoodDescriptor({}, &P);
  Bytes BadOffset = Good;
  // The owner's offset is stored at byte 4; it now points 100 bytes past the end.
  security_fixture::Put32(BadOffset, 4, uint32_t(Good.size() + 100));
  Bytes TruncatedAce = Good;
  // Byte 4 of an ACL holds its entry count. It now claims 3 entries while the size and the bytes
  // of the list stay as they were.
  security_fixture::Put16(TruncatedAce, P.Dacl + 4, 3);
  // Owner and group share their bytes: every part lies within the descriptor, but the length
  // the system computes from them does not.
  Bytes Overlapping(Good.begin(), Good.begin() + P.Group);
  // The group's offset, at byte 8, now names the owner's SID, and the DACL's, at byte 16, becomes
  // 0. The system's length counts that SID twice and so exceeds the bytes present.
  security_fixture::Put32(Overlapping, 8, uint32_t(P.Owner));
  security_fixture::Put32(Overlapping, 16, 0);
  // The structural check alone accepts this one, so the empty Sets below also shows that a further
  // check stands before the system call.
  EXPECT_TRUE(IsWellFormedDescriptor(Overlapping.data(), Overlapping.size()));

  Builder A;
  A.Add({.Name = "offset.txt", .Data = "b"});
  AddSecurity(A, AsString(BadOffset));
  A.Add({.Name = "ace.txt", .Data = "b"});
  AddSecurity(A, AsString(TruncatedAce));
  A.Add({.Name = "overlap.txt", .Data = "b"});
  AddSecurity(A, AsString(Overlapping));
  A.Add({.Name = "empty.txt", .Data = "e"});
  AddSecurity(A, "");
  // No descriptor is 3.75 GiB long: its data is never loaded (the run would end out of memory).
  A.Add({.Name = "huge.txt", .Data = "h"});
  stream_archive::AddSub(A,
                         {.Name = SUB_SECURITY, .Data = AsString(Good), .ClaimedSize = 0xF0000000});
  A.Add({.Name = "after.txt", .Data = "a"});
  A.End();
  Extract(A);
  EXPECT_TRUE(State.Sets.empty());
  EXPECT_EQ(Code(), EXIT_WARNING);
  EXPECT_TRUE(fs::exists(Out / "after.txt"));
}

// The counterpart of the test above, which a check that turned everything down would pass as well.
TEST_F(SecurityApplyTest, TheSystemsOwnCheckAgreesOnGoodDescriptors) {
  for (const security_fixture::Shape& S :
       {security_fixture::Shape{}, security_fixture::Shape{.WithSacl = true},
        security_fixture::Shape{.ObjectAce = true}}) {
    const Bytes D = GoodDescriptor(S);
    EXPECT_TRUE(IsUsableDescriptor(D.data(), D.size()));
  }
}

TEST_F(SecurityApplyTest, ARefusedDescriptorIsAWarningAndExtractionGoesOn) {
  State.SetResult = FALSE;
  Builder A;
  A.Add({.Name = "a.txt", .Data = "a"});
  AddSecurity(A, AsString(GoodDescriptor({})));
  A.Add({.Name = "b.txt", .Data = "b"});
  A.End();
  Extract(A);
  // The call was made and its failure came from the system, unlike a malformed descriptor, which
  // is stopped before the call.
  EXPECT_EQ(State.Sets.size(), 1u);
  EXPECT_EQ(Code(), EXIT_WARNING);
  EXPECT_TRUE(fs::exists(Out / "b.txt"));
  // Message 996 has no text in this program: nothing is shown.
  EXPECT_EQ(Sink.Highlighted(), 0u);
}

TEST_F(SecurityApplyTest, WithoutRestoringSecurityOnlyStreamsAreApplied) {
  Builder A;
  A.Add({.Name = "s.txt", .Data = "s"});
  AddSecurity(A, AsString(GoodDescriptor({})));
  AddStream(A, u":kept", "stream");
  A.End();
  Extract(A, false);
  EXPECT_TRUE(State.Sets.empty());
  // The privileges are not asked for either when security is not to be restored.
  EXPECT_EQ(State.TokenOpened, 0);
  EXPECT_EQ(Code(), EXIT_OK);
  // Wine keeps a stream as a file of that name.
  EXPECT_EQ(test_support::ReadWhole(Out / "s.txt:kept"), "stream");
}

TEST_F(SecurityApplyTest, TheConsumerLineReadsBothPast) {
  // Must come before Extract, which would otherwise see the real version and apply both kinds of
  // sub-block.
  PretendWindows98();
  Builder A;
  A.Add({.Name = "c.txt", .Data = "c"});
  AddSecurity(A, AsString(GoodDescriptor({})));
  AddStream(A, u":s", "stream");
  AddSecurity(A, ""); // would be a warning on NT
  A.Add({.Name = "next.txt", .Data = "n"});
  A.End();
  Extract(A);
  EXPECT_EQ(Code(), EXIT_OK);
  EXPECT_TRUE(State.Sets.empty());
  EXPECT_EQ(State.TokenOpened, 0);
  EXPECT_FALSE(fs::exists(Out / "c.txt:s"));
  EXPECT_TRUE(fs::exists(Out / "next.txt"));
}

} // namespace
