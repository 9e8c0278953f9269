// The replace, rename and licence dialogs against real windows (under Wine on the build
// machine; skipped without a display), and the texts the replace dialog shows. A helper thread
// plays the user: it waits for each dialog, reads and fills its controls and presses a button.

#include "base/globals.h"
#include "extract/extract_prompts.h"
#include "support/temp_folder.h"
#include "ui/win32/file_info_text.h"
#include "ui/win32/replace_dialog.h"
#include "ui/win32/resource_ids.h"
#include "ui/win32/win_ui.h"
#include "unit/ui/win32/win_ui_test_support.h"

#include <atomic>
#include <climits>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string ItemText(HWND Dialog, int Id) {
  return TextOf(GetDlgItem(Dialog, Id));
}

// One dialog the user answers: its caption, what is read or typed in it, the button pressed.
struct UserStep {
  std::string Caption;
  std::function<void(HWND)> Act;
  int Button = 0; // 0: closes the dialog by its close box
};

// Plays the steps in order on a thread of its own. Each dialog is waited for, acted on, and
// answered; the next step waits until that window is gone.
class User {
public:
  explicit User(std::vector<UserStep> TheSteps) : Steps(std::move(TheSteps)) {
    Worker = std::thread([this] { Play(); });
  }
  ~User() { Finish(); }
  void Finish() {
    if (Worker.joinable()) Worker.join();
  }

  std::atomic<int> Done = 0;
  std::vector<HWND> Owners;

private:
  void Play() {
    for (const UserStep& Step : Steps) {
      HWND Dialog = nullptr;
      for (int Try = 0; Try < 1000 && Dialog == nullptr; Try++) {
        Dialog = FindWindowA("#32770", Step.Caption.c_str());
        if (Dialog != nullptr && !IsWindowVisible(Dialog)) Dialog = nullptr;
        if (Dialog == nullptr) Sleep(10);
      }
      if (Dialog == nullptr) return;
      Owners.push_back(GetWindow(Dialog, GW_OWNER));
      if (Step.Act) Step.Act(Dialog);
      if (Step.Button != 0)
        PostMessageA(Dialog, WM_COMMAND, MAKEWPARAM(Step.Button, BN_CLICKED), 0);
      else
        PostMessageA(Dialog, WM_CLOSE, 0, 0);
      for (int Try = 0; Try < 1000 && IsWindow(Dialog); Try++)
        Sleep(10);
      Done++;
    }
  }

  std::vector<UserStep> Steps;
  std::thread Worker;
};

constexpr const char* REPLACE = "Confirm file replace";
constexpr const char* RENAME = "Rename";
constexpr uint32_t DOS_TIME = 0x5A6B3C4D; // 2025-03-11 07:34:26

class PromptDialogTest : public WinUiTest {
protected:
  void SetUp() override {
    WinUiTest::SetUp();
    Folder.WriteFile("old.txt", "0123456789");
    Existing.Assign(Folder.Path("old.txt").c_str());
  }

  TempFolder Folder;
  PathBuffer Existing;
};

// The texts come from the module's string table, through the UI's report sink.
using FileInfoTextTest = WinUiTest;

TEST_F(FileInfoTextTest, NumbersAreGroupedByThreeWithTheSeparator) {
  struct Case {
    int32_t Value;
    char Separator;
    const char* Text;
  };
  for (const Case C : {Case{0, ',', "0"}, Case{999, ',', "999"}, Case{1000, ',', "1,000"},
                       Case{1234567, '.', "1.234.567"}, Case{-1234, ',', "(1,234)"},
                       Case{INT32_MAX, ' ', "2 147 483 647"},
                       Case{INT32_MIN, ',', "(2,147,483,648)"}, Case{1234567, 0, "1234567"}}) {
    char Out[NUMBER_TEXT_CAPACITY];
    FormatNumberWith(C.Value, C.Separator, Out);
    EXPECT_STREQ(Out, C.Text) << C.Value;
  }
}

TEST_F(FileInfoTextTest, SizeUsesTheLocalesSeparator) {
  char Separator[100] = "";
  ASSERT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, Separator, sizeof Separator), 0);
  char Out[FILE_INFO_TEXT_CAPACITY];
  FormatSizeText(1234567, Out);
  const std::string S(1, Separator[0]);
  EXPECT_EQ(std::string(Out), "1" + S + "234" + S + "567 bytes");
  if (Separator[0] != ',') GTEST_SKIP() << "the user locale's separator is not a comma";
  EXPECT_STREQ(Out, "1,234,567 bytes");
  // Only the low 32 bits of a size count, as a signed value.
  FormatSizeText(0xFFFFFFFF, Out);
  EXPECT_STREQ(Out, "(1) bytes");
}

TEST_F(FileInfoTextTest, DatesAreTheLocalesShortDateAndTimeWithoutSeconds) {
  const SYSTEMTIME Time = DosTimeToCalendar(DOS_TIME);
  EXPECT_EQ(Time.wYear, 2025);
  EXPECT_EQ(Time.wMonth, 3);
  EXPECT_EQ(Time.wDay, 11);
  EXPECT_EQ(Time.wHour, 7);
  EXPECT_EQ(Time.wMinute, 34);
  EXPECT_EQ(Time.wSecond, 26);
  char Out[FILE_INFO_TEXT_CAPACITY];
  FormatDateText(Time, Out);
  char Date[50], Clock[50];
  ASSERT_GT(GetDateFormatA(LOCALE_USER_DEFAULT, 0, &Time, nullptr, Date, 50), 0);
  ASSERT_GT(GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &Time, nullptr, Clock, 50), 0);
  EXPECT_EQ(std::string(Out), std::string("modified on ") + Date + " " + Clock);
  EXPECT_EQ(std::string(Clock).find("26"), std::string::npos) << Clock;
  if (GetUserDefaultLCID() == 0x409) EXPECT_STREQ(Out, "modified on 3/11/2025 7:34 AM");
  // A stored time that is no calendar time shows no date.
  FormatDateText(DosTimeToCalendar(0), Out);
  EXPECT_EQ(std::string(Out).rfind("modified on ", 0), 0u);
}

TEST_F(PromptDialogTest, ReplaceDialogShowsBothFilesAndEachButtonAnswers) {
  REQUIRE_DISPLAY();
  WIN32_FILE_ATTRIBUTE_DATA Data;
  ASSERT_TRUE(GetFileAttributesExA(Existing, GetFileExInfoStandard, &Data));
  SYSTEMTIME Local;
  ASSERT_TRUE(FileTimeToLocalCalendar(Data.ftLastWriteTime, Local));
  char OldDate[FILE_INFO_TEXT_CAPACITY], NewDate[FILE_INFO_TEXT_CAPACITY];
  FormatDateText(Local, OldDate);
  FormatDateText(DosTimeToCalendar(DOS_TIME), NewDate);
  char NewSize[FILE_INFO_TEXT_CAPACITY];
  FormatSizeText(1234567, NewSize);

  struct Case {
    int Button; // 0: the close box
    OverwriteAnswer Answer;
    bool YesToAll, NoToAll, Cancelled;
  };
  for (const Case C : {Case{IDC_REPLACE_YES, OVERWRITE_YES, false, false, false},
                       Case{IDC_REPLACE_NO, OVERWRITE_NO, false, false, false},
                       Case{IDC_REPLACE_YES_TO_ALL, OVERWRITE_YES, true, false, false},
                       Case{IDC_REPLACE_NO_TO_ALL, OVERWRITE_NO, false, true, false},
                       Case{IDC_REPLACE_CANCEL, OVERWRITE_CANCEL, false, false, true},
                       Case{0, OVERWRITE_CANCEL, false, false, true}}) {
    ResetGlobals();
    std::map<int, std::string> Seen;
    bool Icons = false;
    User Player({{REPLACE,
                  [&](HWND Dialog) {
                    for (int Id = IDC_REPLACE_NAME; Id <= IDC_REPLACE_NEW_DATE; Id++)
                      Seen[Id] = ItemText(Dialog, Id);
                    Icons =
                        SendDlgItemMessageA(Dialog, IDC_REPLACE_OLD_ICON, STM_GETICON, 0, 0) != 0 &&
                        SendDlgItemMessageA(Dialog, IDC_REPLACE_NEW_ICON, STM_GETICON, 0, 0) != 0;
                    if (C.Button == IDC_REPLACE_YES) SaveScreenshot(Dialog, "replace_dialog");
                  },
                  C.Button}});
    // The name as the extraction may give it, with a forward slash.
    std::string Given = Existing.Data();
    Given[Given.rfind('\\')] = '/';
    PathBuffer Name(Given.c_str());
    EXPECT_EQ(AskOverwrite(Name, 1234567, DOS_TIME), C.Answer) << C.Button;
    Player.Finish();
    ASSERT_EQ(Player.Done, 1) << C.Button;
    EXPECT_EQ(Seen[IDC_REPLACE_NAME], Existing.Data());
    EXPECT_EQ(Seen[IDC_REPLACE_OLD_SIZE], "10 bytes");
    EXPECT_EQ(Seen[IDC_REPLACE_NEW_SIZE], NewSize);
    EXPECT_EQ(Seen[IDC_REPLACE_OLD_DATE], OldDate);
    EXPECT_EQ(Seen[IDC_REPLACE_NEW_DATE], NewDate) << "as stored, without time-zone conversion";
    EXPECT_TRUE(Icons);
    EXPECT_EQ(Globals().YesToAll, C.YesToAll) << C.Button;
    EXPECT_EQ(Globals().NoToAll, C.NoToAll) << C.Button;
    EXPECT_EQ(Globals().RunState == RUN_CANCELLED, C.Cancelled) << C.Button;
  }
}

TEST_F(PromptDialogTest, ReplaceDialogLeavesWhatIsUnknownEmpty) {
  REQUIRE_DISPLAY();
  CreateDirectoryA(Folder.Path("sub").c_str(), nullptr);
  struct Case {
    std::string Name;
    uint32_t ArchivedSize;
    bool OldDate, NewSize, NewDate;
  };
  // A folder has no size; an archived size of 0 beside one is left out too. A name that is
  // not there shows only the name.
  for (const Case& C : {Case{Folder.Path("sub"), 0, true, false, true},
                        Case{Folder.Path("sub"), 5, true, true, true},
                        Case{Folder.Path("missing.txt"), 5, false, false, false}}) {
    std::map<int, std::string> Seen;
    User Player({{REPLACE,
                  [&](HWND Dialog) {
                    for (int Id = IDC_REPLACE_NAME; Id <= IDC_REPLACE_NEW_DATE; Id++)
                      Seen[Id] = ItemText(Dialog, Id);
                  },
                  IDC_REPLACE_NO}});
    EXPECT_EQ(RunReplaceDialog(C.Name.c_str(), C.ArchivedSize, DOS_TIME), 2);
    Player.Finish();
    EXPECT_EQ(Seen[IDC_REPLACE_NAME], C.Name);
    EXPECT_EQ(Seen[IDC_REPLACE_OLD_SIZE], "") << C.Name;
    EXPECT_EQ(!Seen[IDC_REPLACE_OLD_DATE].empty(), C.OldDate) << C.Name;
    EXPECT_EQ(!Seen[IDC_REPLACE_NEW_SIZE].empty(), C.NewSize) << C.Name;
    EXPECT_EQ(!Seen[IDC_REPLACE_NEW_DATE].empty(), C.NewDate) << C.Name;
  }
}

TEST_F(PromptDialogTest, RenameCutsTheNewNameAndItsCancelAsksAgain) {
  REQUIRE_DISPLAY();
  const std::string Long(100, 'n');
  std::string Current, Offered;
  User Player({
      {REPLACE, nullptr, IDC_REPLACE_RENAME},
      {RENAME, nullptr, IDCANCEL},
      {REPLACE, nullptr, IDC_REPLACE_RENAME},
      {RENAME,
       [&](HWND Dialog) {
         Current = ItemText(Dialog, IDC_RENAME_CURRENT);
         Offered = ItemText(Dialog, IDC_RENAME_NEW);
         SetDlgItemTextA(Dialog, IDC_RENAME_NEW, Long.c_str());
         SaveScreenshot(Dialog, "rename_dialog");
       },
       IDOK},
  });
  PathBuffer Name(Existing);
  EXPECT_EQ(AskOverwrite(Name, 1, DOS_TIME), OVERWRITE_RENAME);
  Player.Finish();
  EXPECT_EQ(Player.Done, 4) << "the cancelled rename showed the replace question again";
  EXPECT_EQ(Current, Existing.Data());
  EXPECT_EQ(Offered, Existing.Data());
  EXPECT_EQ(std::string(Name.Data()), Long.substr(0, 79));
  EXPECT_EQ(Globals().RunState, RUN_ACTIVE);
}

// The licence dialog's initialization as a test sets it.
class LicenseSteps final : public LicenseDialogHandlers {
public:
  void OnInit(DialogHost& Host) override { Init(Host); }
  std::function<void(DialogHost&)> Init;
};

TEST_F(PromptDialogTest, LicenceDialogShowsItsTextAndAnswersAcceptOrDecline) {
  REQUIRE_DISPLAY();
  struct Case {
    int Button; // 0: the close box
    int Result;
  };
  for (const Case C : {Case{IDOK, 1}, Case{IDCANCEL, 0}, Case{0, 0}}) {
    std::string Text;
    bool Picture = false;
    HWND StartDialog = nullptr;
    User Player({{"My Terms",
                  [&](HWND Dialog) {
                    Text = ItemText(Dialog, IDC_LICENSE_TEXT);
                    Picture = SendDlgItemMessageA(Dialog, IDC_LICENSE_PICTURE, STM_GETIMAGE,
                                                  IMAGE_BITMAP, 0) != 0;
                    if (C.Button == IDOK) SaveScreenshot(Dialog, "license_dialog");
                  },
                  C.Button}});
    LicenseSteps Steps;
    Steps.Init = [](DialogHost& Host) {
      Host.SetCaption("My Terms");
      Host.ShowViewerText("term one\r\n\r\nterm two");
    };
    int Result = -1;
    Handlers.Init = [&](DialogHost& Host) {
      StartDialog = WinUi().Dialog;
      Result = Host.RunLicenseDialog(Steps);
      Host.EndDialog(1);
    };
    EXPECT_EQ(RunStartDialog(Handlers), 1);
    Player.Finish();
    ASSERT_EQ(Player.Done, 1) << C.Button;
    EXPECT_EQ(Result, C.Result) << C.Button;
    ASSERT_EQ(Player.Owners.size(), 1u);
    EXPECT_EQ(Player.Owners[0], StartDialog);
    if (!BrowserKnownMissing()) continue; // the browser control shows it instead
    EXPECT_EQ(Text, "term one\r\nterm two");
    EXPECT_TRUE(Picture);
  }
}

TEST_F(PromptDialogTest, LicenceDialogEndedByItsInitializationIsNeverSeen) {
  REQUIRE_DISPLAY();
  LicenseSteps Steps;
  Steps.Init = [](DialogHost& Host) { Host.EndDialog(1); };
  int Result = -1;
  Handlers.Init = [&](DialogHost& Host) {
    Result = Host.RunLicenseDialog(Steps);
    Host.EndDialog(1);
  };
  EXPECT_EQ(RunStartDialog(Handlers), 1);
  EXPECT_EQ(Result, 1);
  EXPECT_EQ(FindWindowA("#32770", "License"), nullptr);
}

} // namespace
