// The licence pager, the replace and rename questions and the key input under them, with a
// socket pair as the terminal (no terminal modes, so nothing is echoed by hand) whose far end
// plays the user.

#include "base/globals.h"
#include "base/report.h"
#include "support/temp_folder.h"
#include "ui/console/button_choice.h"
#include "ui/console/console_ui.h"
#include "ui/console/license_pager.h"
#include "ui/console/replace_prompt.h"
#include "ui/message_table.h"
#include "unit/ui/posix/terminal_fixture.h"
#include "unit/ui/translation_fixture.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Plays the owner of the licence dialog: the pager calls OnInit, and the test's Init decides
// whether text is shown or the dialog is ended at once.
class LicenseScript final : public LicenseDialogHandlers {
public:
  void OnInit(DialogHost& Host) override {
    Calls++;
    // Calling an empty std::function throws, so a script without an Init only counts the call.
    if (Init) Init(Host);
  }
  std::function<void(DialogHost&)> Init;
  int Calls = 0;
};

class TerminalPromptTest : public TerminalFixture {};

TEST_F(TerminalPromptTest, EditLineStartsWithTheTextAndEditsIt) {
  struct Case {
    const char* Start;
    // Some literals below are split after a hex escape, because the escape would otherwise swallow
    // following letters such as the d of "doc".
    std::string Typed;
    PromptResult Result;
    std::string Line;
  };
  // Longer than the limit of 79, and declared outside the loop because a case keeps a pointer into
  // it.
  const std::string Long(100, 'x');
  for (const Case& C : {
           Case{"name.txt", "\n", PromptResult::ANSWERED, "name.txt"},
           Case{"name.txt",
                "\x7f\x7f\x7f"
                "doc\n",
                PromptResult::ANSWERED, "name.doc"},
           Case{"name.txt", "\x15other\n", PromptResult::ANSWERED, "other"}, // Ctrl-U
           Case{"name.txt", "\x08\x08\x08\x08\x08\x08\x08\x08\x08\x08z\n", PromptResult::ANSWERED,
                "z"}, // past the start
           Case{"f\xC3\xBC",
                "\x7f"
                "x\n",
                PromptResult::ANSWERED, "fx"},                                  // a whole character
           Case{"ab", "\x1b[D\x1b[3~\x1bOHc\n", PromptResult::ANSWERED, "abc"}, // keys skipped
           Case{"ab", "\tc\x01\n", PromptResult::ANSWERED, "abc"},              // controls dropped
           Case{Long.c_str(), "\n", PromptResult::ANSWERED, Long.substr(0, 79)},
           Case{"", Long + "\n", PromptResult::ANSWERED, Long.substr(0, 79)},
           Case{"", "\x04", PromptResult::ENDED, ""}, // Ctrl-D on an empty line
           Case{"a",
                "\x04"
                "b\n",
                PromptResult::ANSWERED, "ab"},          // ... only there
           Case{"a", "bc", PromptResult::ENDED, "abc"}, // the input ended
       }) {
    // Each case gets a new socket pair, so input left unread by one case cannot reach the next.
    Attach(C.Typed);
    PathBuffer Line(C.Start);
    // The limit counts bytes. Deleting after "f\xC3\xBC" takes both bytes of the last character,
    // and an escape sequence is skipped to its end, so the D of a cursor key never lands in the
    // line.
    EXPECT_EQ(Ui.EditLine("> ", Line, 79), C.Result) << C.Typed;
    // The line is compared only when it was answered; for ended input the result alone is checked.
    if (C.Result == PromptResult::ANSWERED) EXPECT_EQ(std::string(Line.Data()), C.Line) << C.Typed;
  }
  // A character that does not fit is dropped whole, not cut.
  Attach("\xC3\xA4\n");
  PathBuffer Line(std::string(78, 'x').c_str());
  ASSERT_EQ(Ui.EditLine("", Line, 78), PromptResult::ANSWERED);
  EXPECT_EQ(std::string(Line.Data()), std::string(78, 'x'));
}

TEST_F(TerminalPromptTest, ReadKeyTakesOneWholeCharacter) {
  struct Case {
    std::string Typed;
    PromptResult Result;
    const char* Key;
  };
  for (const Case& C :
       {Case{"yes", PromptResult::ANSWERED, "y"}, Case{"\r", PromptResult::ANSWERED, "\n"},
        Case{"\xC3\xA4x", PromptResult::ANSWERED, "\xC3\xA4"},
        Case{"\x04", PromptResult::ENDED, ""}, Case{"", PromptResult::ENDED, ""}}) {
    Attach(C.Typed);
    KeyText Key;
    // A carriage return arrives as "\n", the form in which ReplaceAnswerForKey knows the Enter
    // key.
    EXPECT_EQ(Ui.ReadKey("? ", Key), C.Result);
    EXPECT_STREQ(Key, C.Key);
    // Only the prompt is written; the key itself is not echoed here.
    EXPECT_EQ(TerminalOutput(), "? ");
  }
  // A missing terminal has its own result, distinct from a terminal whose input has ended.
  DetachTerminal();
  KeyText Key;
  EXPECT_EQ(Ui.ReadKey("? ", Key), PromptResult::NO_TERMINAL);
}

TEST_F(TerminalPromptTest, ALicenceEndedAtOnceIsAcceptedUnseen) {
  LicenseScript Script;
  Script.Init = [](DialogHost& Host) { Host.EndDialog(1); };
  for (bool Terminal : {true, false}) {
    // The waiting "d" would decline the licence, so a result of 1 also shows that no key was asked
    // for.
    if (Terminal)
      Attach("d");
    else
      DetachTerminal();
    EXPECT_EQ(RunLicensePager(Ui, Script), 1);
    if (Terminal) EXPECT_EQ(TerminalOutput(), "");
  }
}

// The pager's own prompt comes from the translation too.
TEST_F(TerminalPromptTest, ThePagerSpeaksTheTranslation) {
  TempFolder Folder;
  Folder.WriteFile("setup", std::string(4096, 'x') +
                                TranslationBlock(ReadSourceFile("translations/de.txt")));
  LoadMessageTable(Folder.Path("setup").c_str());
  std::string Text;
  // Thirty lines are more than the first page holds; a shorter text would never bring up the page
  // prompt checked below.
  for (int I = 1; I <= 30; I++)
    Text += "Term " + std::to_string(I) + "\r\n";
  LicenseScript Script;
  Script.Init = [&](DialogHost& Host) { Host.ShowViewerText(Text.c_str()); };
  // The q skips the rest of the text and the a then accepts.
  Attach("qa");
  EXPECT_EQ(RunLicensePager(Ui, Script), 1);
  // Other tests look for the English prompts, so the German table must not outlive this one.
  ResetMessageTable();
  const std::string Out = TerminalOutput();
  EXPECT_NE(Out.find("-- Weiter -- (Leertaste oder Eingabetaste: n\xC3\xA4"
                     "chste Seite, Q: Rest"),
            std::string::npos)
      << Out;
}

TEST_F(TerminalPromptTest, WithoutATerminalALicenceIsDeclinedAndNothingWaits) {
  LicenseScript Script;
  Script.Init = [](DialogHost& Host) { Host.ShowViewerText("Terms"); };
  DetachTerminal();
  EXPECT_EQ(RunLicensePager(Ui, Script), 0);
  // OnInit runs even without a terminal, since it may end the dialog itself and so accept the
  // licence, as in the test above that ends it at once.
  EXPECT_EQ(Script.Calls, 1);
}

TEST_F(TerminalPromptTest, TheLicenceIsPagedThenAcceptedOrDeclined) {
  std::string Text;
  for (int I = 1; I <= 30; I++)
    Text += "Term " + std::to_string(I) + "\r\n";
  LicenseScript Script;
  Script.Init = [&](DialogHost& Host) {
    Host.SetCaption("Agreement");
    Host.ShowViewerText(Text.c_str());
  };
  struct Case {
    std::string Typed;
    int Result;
    bool AllShown;
    bool Asked; // the Accept/Decline question came
  };
  // 24 rows when the terminal cannot say: 20 lines beside the caption, then 23 a page.
  for (const Case& C :
       {Case{" a", 1, true, true}, Case{"\nd", 0, true, true}, Case{"q\n", 1, false, true},
        Case{"xq\xC3\xA4"
             "A",
             1, false, true},
        Case{"qz", 0, false, true}, Case{"\x04", 0, false, false}}) {
    // In " a" the blank shows the last ten lines and a accepts. In "q\n" Enter takes the default,
    // Accept. In the fourth case x is ignored at the page prompt and the umlaut at the question,
    // then A accepts. In "qz" the z matches no button and the input ends, which declines. Ctrl-D
    // at the page prompt declines before the question is asked.
    Attach(C.Typed);
    EXPECT_EQ(RunLicensePager(Ui, Script), C.Result) << C.Typed;
    const std::string Out = TerminalOutput();
    // Searching backwards from position 0 can only match at the start, so this is a prefix check.
    // The CR LF pairs of the text come out as single newlines.
    EXPECT_EQ(Out.rfind("\nAgreement\n\nTerm 1\nTerm 2\n", 0), 0u) << Out;
    // The blank line, the caption, another blank line and the prompt use 4 of the 24 rows, which
    // leaves 20 for the text.
    EXPECT_NE(Out.find("Term 20\n-- More --"), std::string::npos) << Out;
    EXPECT_EQ(Out.find("Term 21") != std::string::npos, C.AllShown) << Out;
    EXPECT_EQ(Out.find("[A]ccept / [D]ecline (Enter: [A]ccept)? ") != std::string::npos, C.Asked)
        << Out;
  }
}

TEST_F(TerminalPromptTest, AnHtmlLicenceIsShownAsPlainText) {
  LicenseScript Script;
  Script.Init = [](DialogHost& Host) { Host.ShowViewerText("<p>First <b>bold</b></p>Second"); };
  // The text fits on one page, so the single key goes straight to the Accept/Decline question.
  Attach("a");
  EXPECT_EQ(RunLicensePager(Ui, Script), 1);
  const std::string Out = TerminalOutput();
  EXPECT_NE(Out.find("First bold\n\nSecond"), std::string::npos) << Out;
  EXPECT_EQ(Out.find("<b>"), std::string::npos) << Out;
}

class ReplaceQuestionTest : public TerminalPromptTest {
protected:
  // Refers to the fixture's Ui, which as a base class member is built first. Attach changes the
  // channels of that same object, so the prompts follow each new terminal.
  TerminalExtractPrompts Prompts{Ui};
};

TEST_F(ReplaceQuestionTest, WithoutATerminalTheAnswerIsCancel) {
  DetachTerminal();
  PathBuffer Name("a.txt");
  EXPECT_EQ(Prompts.AskReplace(Name, 1, 0), REPLACE_ANSWER_CANCEL);
}

TEST_F(ReplaceQuestionTest, KeysAnswerAndRenameAsksForTheName) {
  struct Case {
    std::string Typed;
    int Answer;
    const char* Name;
    int Questions; // how often the replace question was shown
  };
  for (const Case& C : {
           Case{"y", REPLACE_ANSWER_YES, "dir\\a.txt", 1},
           Case{"?\nx", REPLACE_ANSWER_YES, "dir\\a.txt", 1}, // unknown keys ask again
           Case{"l", REPLACE_ANSWER_NO_TO_ALL, "dir\\a.txt", 1},
           Case{"r\x15other.txt\n", REPLACE_ANSWER_RENAME, "other.txt", 1},
           Case{"r\x15sub/b.txt\n", REPLACE_ANSWER_RENAME, "sub\\b.txt", 1}, // the core's "\"
           Case{"r\x15\nn", REPLACE_ANSWER_NO, "dir\\a.txt", 2},             // empty: asked again
           Case{"r\x04\x04\x15\x04"
                "c",
                REPLACE_ANSWER_CANCEL, "dir\\a.txt", 2},
           Case{"", REPLACE_ANSWER_CANCEL, "dir\\a.txt", 1}, // end of input
       }) {
    // In "r\x15\nn" Ctrl-U clears the suggested name, the empty line counts as no name, and n
    // answers the repeated question. In the case after it the first two Ctrl-D are ignored because
    // the line has text; after Ctrl-U the third one abandons the rename and c cancels.
    Attach(C.Typed);
    PathBuffer Name("dir\\a.txt");
    EXPECT_EQ(Prompts.AskReplace(Name, 5, 0), C.Answer) << C.Typed;
    // The name is input and output: a rename replaces it, and after the other answers it must be
    // unchanged.
    EXPECT_STREQ(Name, C.Name) << C.Typed;
    const std::string Out = TerminalOutput();
    size_t Count = 0;
    // Moving one past the start of a match keeps find from returning the same one forever.
    for (size_t At = 0; (At = Out.find("Confirm file replace", At)) != std::string::npos; At++)
      Count++;
    // An unknown key does not repeat the title, so "?\nx" counts one question: ? is ignored, Enter
    // answers Yes and x stays unread.
    EXPECT_EQ(Count, size_t(C.Questions)) << C.Typed << Out;
    // Index 0 is valid for the empty case too, as std::string gives a zero character there.
    if (C.Typed[0] == 'r')
      EXPECT_NE(Out.find("\nRename\nRename file\n  dir/a.txt\nto\n  "), std::string::npos) << Out;
  }
}

TEST_F(ReplaceQuestionTest, TheQuestionShowsBothFiles) {
  TempFolder Folder;
  Folder.WriteFile("old.txt", std::string(1234, 'o'));
  std::filesystem::create_directory(Folder.Native("sub"));
  const std::string Old = Folder.Path("old.txt");
  const std::string Sub = Folder.Path("sub");
  const uint32_t Stored = (40u << 25) | (1u << 21) | (2u << 16) | (3u << 11) | (4u << 5);
  struct Case {
    std::string Name;
    // Zero is shown as "0 bytes" against an existing file but gives no size line when the name is
    // a folder.
    uint32_t NewSize;
    uint32_t NewTime;
    // Stops after "modified on " because the files are created during the test and their dates
    // vary.
    std::string Existing; // the lines between the question and "with this one ?"
    std::string Archived; // the lines after it
  };
  for (const Case& C : {
           Case{Old, 77, Stored, "  1234 bytes\n  modified on ",
                "  77 bytes\n  modified on 01/02/20 03:04\n"},
           Case{Old, 0, 0, "  1234 bytes\n  modified on ", "  0 bytes\n"},           // no time
           Case{Sub, 0, Stored, "  modified on ", "  modified on 01/02/20 03:04\n"}, // a folder
           Case{Sub, 9, Stored, "  modified on ", "  9 bytes\n  modified on 01/02/20 03:04\n"},
           Case{Folder.Path("missing"), 9, Stored, "", "  9 bytes\n  modified on 01/02/20 03:04\n"},
       }) {
    Attach("c");
    PathBuffer Name(C.Name.c_str());
    EXPECT_EQ(Prompts.AskReplace(Name, C.NewSize, C.NewTime), REPLACE_ANSWER_CANCEL);
    const std::string Out = TerminalOutput();
    // Shown as this system writes paths.
    std::string ShownName = C.Name;
    for (char& Ch : ShownName)
      if (Ch == '\\') Ch = '/';
    const std::string Head = "\nConfirm file replace\nThe following file already exists\n  " +
                             ShownName + "\nWould you like to replace the existing file\n";
    // Must stop the test on failure, because substr below throws when the output is shorter than
    // Head.
    ASSERT_EQ(Out.rfind(Head, 0), 0u) << Out;
    const size_t With = Out.find("with this one ?\n");
    ASSERT_NE(With, std::string::npos) << Out;
    EXPECT_EQ(Out.substr(Head.size(), C.Existing.size()), C.Existing) << Out;
    // A missing file has no size or date to show, so the second half of the question follows
    // directly.
    if (C.Existing.empty()) EXPECT_EQ(With, Head.size()) << Out;
    // 16 is the length of "with this one ?" and its newline. The comparison runs to the end of the
    // output, where the label of the chosen button follows the prompt.
    EXPECT_EQ(Out.substr(With + 16),
              C.Archived + "[Y]es / Yes to [A]ll / [N]o / No to A[l]l / [R]ename / [C]ancel "
                           "(Enter: [Y]es)? [C]ancel\n")
        << Out;
  }
}

} // namespace
