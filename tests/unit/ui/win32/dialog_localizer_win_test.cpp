// Translated, scaled and mirrored dialogs against real windows, with the shipped translations.
// The pictures of the start dialog in English, German and Hebrew are saved under the build
// folder (artifacts/ui) when the tests run under Wine with a display. Hebrew needs the Hebrew
// ANSI code page (LC_ALL=he_IL.UTF-8) to show its letters; in any other the layout is still
// mirrored.

#include "base/report.h"
#include "support/temp_folder.h"
#include "ui/dialog_catalogue.h"
#include "ui/message_table.h"
#include "ui/module_resources.h"
#include "ui/win32/resource_ids.h"
#include "ui/win32/win_ui.h"
#include "unit/ui/translation_fixture.h"
#include "unit/ui/win32/win_ui_test_support.h"

#include <set>

namespace {

// UTF-8 as the ANSI code page of this process holds it (what the archiver's builder does for
// the language's code page).
std::string ToAnsi(const std::string& Utf8) {
  std::wstring Wide(Utf8.size() + 1, L'\0');
  Wide.resize(size_t(MultiByteToWideChar(CP_UTF8, 0, Utf8.data(), int(Utf8.size()), Wide.data(),
                                         int(Wide.size()))));
  std::string Ansi(Wide.size() * 2 + 1, '\0');
  Ansi.resize(size_t(WideCharToMultiByte(CP_ACP, 0, Wide.data(), int(Wide.size()), Ansi.data(),
                                         int(Ansi.size()), nullptr, nullptr)));
  return Ansi;
}

std::string Translation(const std::map<std::string, std::string>& Lines, const char* Dialog,
                        const char* Text) {
  char Key[9];
  MakeMessageKey(Text, Dialog, TEXT_DIALOG, Key);
  return ToAnsi(Lines.at(Key));
}

// What the start dialog looked like, for comparisons between runs.
struct StartDialogLook {
  std::string Caption, Install, Browse, Label;
  RECT Client{}, InstallBox{}, CancelBox{}, InstallScreen{}, CancelScreen{};
  DWORD ExStyle = 0;
};

class DialogLocalizerTest : public WinUiTest {
protected:
  void TearDown() override {
    ResetMessageTable();
    WinUiTest::TearDown();
  }
  void LoadBlock(const std::string& Block) {
    Folder.WriteFile("setup.exe", std::string(70000, 'x') + Block);
    LoadMessageTable(Folder.Path("setup.exe").c_str());
    ASSERT_NE(Messages().BlockText, nullptr);
  }
  void LoadTranslation(const char* File) {
    const std::string Text = ReadSourceFile(File);
    Lines = TranslationLines(Text);
    LoadBlock(ToAnsi(TranslationBlock(Text)));
  }
  // Runs the start dialog, takes its look once it shows, and saves its picture.
  StartDialogLook Run(const std::string& Picture) {
    Handlers.Init = [](DialogHost& Host) { Host.PostInstall(); };
    Handlers.Install = [this, Picture](DialogHost& Host) {
      const HWND Dialog = WinUi().Dialog;
      Look.Caption = TextOf(Dialog);
      Look.Install = TextOf(GetDlgItem(Dialog, IDOK));
      Look.Browse = TextOf(GetDlgItem(Dialog, IDC_BROWSE));
      Look.Label = TextOf(GetWindow(GetDlgItem(Dialog, IDC_SIDE_PICTURE), GW_HWNDNEXT));
      GetClientRect(Dialog, &Look.Client);
      Look.InstallBox = ClientRectOf(GetDlgItem(Dialog, IDOK));
      Look.CancelBox = ClientRectOf(GetDlgItem(Dialog, IDCANCEL));
      GetWindowRect(GetDlgItem(Dialog, IDOK), &Look.InstallScreen);
      GetWindowRect(GetDlgItem(Dialog, IDCANCEL), &Look.CancelScreen);
      Look.ExStyle = DWORD(GetWindowLongA(Dialog, GWL_EXSTYLE));
      std::string Info; // the default information text, as the driver builds it
      for (MessageId Id = MSG_DEFAULT_INFO_1; Id <= MSG_DEFAULT_INFO_6; Id++)
        Info += std::string(" ") + LoadMessage(Id);
      Host.ShowViewerText(Info.c_str());
      if (!Picture.empty()) SaveScreenshot(Dialog, Picture);
      Host.EndDialog(1);
    };
    EXPECT_EQ(RunStartDialog(Handlers), 1);
    return Look;
  }

  TempFolder Folder;
  std::map<std::string, std::string> Lines;
  StartDialogLook Look;
};

void ExpectNear(const RECT& Got, const RECT& Want, int Slack, const char* What) {
  EXPECT_NEAR(Got.left, Want.left, Slack) << What;
  EXPECT_NEAR(Got.top, Want.top, Slack) << What;
  EXPECT_NEAR(Got.right - Got.left, Want.right - Want.left, Slack) << What;
  EXPECT_NEAR(Got.bottom - Got.top, Want.bottom - Want.top, Slack) << What;
}

RECT Scaled(const RECT& Box, int Width, int Height) {
  return RECT{Box.left * Width / 100, Box.top * Height / 100, Box.right * Width / 100,
              Box.bottom * Height / 100};
}

TEST_F(DialogLocalizerTest, StartDialogInEnglishGermanAndHebrew) {
  REQUIRE_DISPLAY();
  const StartDialogLook English = Run("start_english");
  EXPECT_EQ(English.Caption, "Vexlor self-extracting archive");
  EXPECT_EQ(English.Install, "Install");
  EXPECT_EQ(English.ExStyle & WS_EX_LAYOUTRTL, 0u);

  LoadTranslation("translations/de.txt");
  EXPECT_FALSE(Messages().RightToLeft);
  const StartDialogLook German = Run("start_german");
  EXPECT_EQ(German.Caption, Translation(Lines, "STARTDLG", "Vexlor self-extracting archive"));
  EXPECT_EQ(German.Install, Translation(Lines, "STARTDLG", "Install"));
  EXPECT_EQ(German.Browse, Translation(Lines, "STARTDLG", "Bro&wse..."));
  EXPECT_EQ(German.Label, Translation(Lines, "STARTDLG", "&Destination folder"));
  EXPECT_EQ(German.Install, "Installieren");
  EXPECT_EQ(std::string(LoadMessage(MSG_CLOSE)), ToAnsi("Schlie\xC3\x9F"
                                                        "en"));
  ExpectNear(German.InstallBox, English.InstallBox, 0, "not scaled");

  LoadTranslation("translations/he.txt");
  EXPECT_TRUE(Messages().RightToLeft);
  const StartDialogLook Hebrew = Run("start_hebrew");
  EXPECT_NE(Hebrew.ExStyle & WS_EX_LAYOUTRTL, 0u);
  EXPECT_EQ(Hebrew.Install, Translation(Lines, "STARTDLG", "Install"));
  // Mirrored: Install is now to the right of Cancel on the screen, at the same logical place.
  EXPECT_LT(English.InstallScreen.left, English.CancelScreen.left);
  EXPECT_GT(Hebrew.InstallScreen.left, Hebrew.CancelScreen.left);
  ExpectNear(Hebrew.InstallBox, English.InstallBox, 0, "mirrored");
}

TEST_F(DialogLocalizerTest, ScaleEntryWidensTheDialogAndEveryControl) {
  REQUIRE_DISPLAY();
  const StartDialogLook English = Run("");
  char InstallKey[9];
  MakeMessageKey("Install", "STARTDLG", TEXT_DIALOG, InstallKey);
  const std::string Lines = "3478d231=\"120*110\"\r\n" + std::string(InstallKey) + "=\"Go\"\r\n";
  LoadBlock("***messages***\r\n" + Lines + std::string(1, '\0'));
  const StartDialogLook Wide = Run("start_scaled");
  EXPECT_EQ(Wide.Install, "Go"); // still translated by its own line
  EXPECT_NEAR(Wide.Client.right, English.Client.right * 120 / 100, 2);
  EXPECT_NEAR(Wide.Client.bottom, English.Client.bottom * 110 / 100, 2);
  ExpectNear(Wide.InstallBox, Scaled(English.InstallBox, 120, 110), 3, "Install");
  ExpectNear(Wide.CancelBox, Scaled(English.CancelBox, 120, 110), 3, "Cancel");

  // Scaled and mirrored: the controls keep their scaled logical places.
  LoadBlock("***messages***\r\n" + Lines + "50a17ae8=\"RTL\"\r\n" + std::string(1, '\0'));
  const StartDialogLook Both = Run("start_scaled_mirrored");
  EXPECT_NE(Both.ExStyle & WS_EX_LAYOUTRTL, 0u);
  ExpectNear(Both.InstallBox, Scaled(English.InstallBox, 120, 110), 3, "mirrored Install");
  EXPECT_GT(Both.InstallScreen.left, Both.CancelScreen.left);
}

BOOL CALLBACK CollectDialogName(HMODULE, LPCSTR, LPSTR Name, LONG_PTR Names) {
  if (!IS_INTRESOURCE(Name)) reinterpret_cast<std::vector<std::string>*>(Names)->push_back(Name);
  return TRUE;
}

// A template text missing from the catalogue would never reach a translator's template.
TEST_F(DialogLocalizerTest, EveryTemplateTextIsInTheCatalogue) {
  std::set<std::string> Catalogue;
  for (const DialogText& Text : DialogTexts())
    Catalogue.insert(std::string(Text.Dialog) + "|" + Text.Text);
  std::vector<std::string> Names;
  EnumResourceNamesA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(5), CollectDialogName,
                     reinterpret_cast<LONG_PTR>(&Names));
  ASSERT_FALSE(Names.empty());
  for (const std::string& Name : Names) {
    EXPECT_TRUE(ModuleHasDialogResource(Name.c_str()));
    const DialogTemplate T = ReadDialogTemplate(Name.c_str());
    EXPECT_TRUE(Catalogue.count(Name + "|" + T.Caption)) << Name << ": " << T.Caption;
    for (const TemplateItem& Item : T.Items)
      if (!Item.Text.empty() && Item.Text[0] != '#')
        EXPECT_TRUE(Catalogue.count(Name + "|" + Item.Text)) << Name << ": " << Item.Text;
  }
  EXPECT_FALSE(ModuleHasDialogResource("RTL"));
}

} // namespace
