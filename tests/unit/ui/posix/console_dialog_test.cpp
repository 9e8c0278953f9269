/*
 * Runs whole sessions of the console start dialog against scripted handlers and compares the order
 * of handler calls, the session's result and the text written to the terminal. A test that calls
 * Attach gives the session a terminal with the typed input prepared; one that does not exercises
 * the run without a terminal. Handlers steer the session through DialogHost and the shared
 * Globals(), and the session returns the value given to EndDialog. The death tests cover a fatal
 * error that ends the process from inside a handler.
 */
#include "base/globals.h"
#include "base/report.h"
#include "support/temp_folder.h"
#include "ui/console/console_dialog.h"
#include "ui/console/console_ui.h"
#include "ui/message_table.h"
#include "unit/ui/posix/terminal_fixture.h"
#include "unit/ui/translation_fixture.h"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Handlers whose steps each test sets; every call is written to Calls.
class ScriptedHandlers final : public StartDialogHandlers {
public:
  void OnInit(DialogHost& Host) override {
    Calls += "init ";
    if (Init) Init(Host);
  }
  void OnInstall(DialogHost& Host) override {
    PathBuffer Destination;
    // The destination is read back from the host, so Calls records the folder the dialog holds at
    // the moment of the press.
    Host.GetItemText(ITEM_DESTINATION, Destination);
    Calls += std::string("install(") + Destination.Data() + ") ";
    if (Install) Install(Host);
  }
  void OnCancel(DialogHost& Host) override {
    Calls += "cancel ";
    if (Cancel) Cancel(Host);
  }
  void OnBrowse(DialogHost& Host) override {
    // A skipped browse leaves no entry in Calls and the destination as it was.
    if (OnBrowseSkipped) return;
    Calls += "browse ";
    PathBuffer Folder;
    if (Host.BrowseForFolder("Select destination folder", Folder))
      Host.SetItemText(ITEM_DESTINATION, Folder);
  }

  std::function<void(DialogHost&)> Init, Install, Cancel;
  std::string Calls;
  bool OnBrowseSkipped = false;
};

std::string CurrentFolder() {
  char Buffer[4096];
  return getcwd(Buffer, sizeof Buffer) != nullptr ? Buffer : "";
}

class ConsoleDialogTest : public TerminalFixture {
protected:
  void SetUp() override {
    TerminalFixture::SetUp();
    // By default Install ends the dialog with 1 and Cancel with 0, so the session's result tells
    // which one closed it. Tests replace these steps after SetUp.
    Handlers.Install = [](DialogHost& Host) { Host.EndDialog(1); };
    Handlers.Cancel = [](DialogHost& Host) {
      Globals().RunState = RUN_CLOSED;
      Host.EndDialog(0);
    };
  }

  ScriptedHandlers Handlers;
};

TEST_F(ConsoleDialogTest, WithoutATerminalInstallIsPressedByItself) {
  EXPECT_EQ(Ui.RunStartDialog(Handlers), 1);
  EXPECT_EQ(Handlers.Calls, "init install(" + CurrentFolder() + ") ");
}

TEST_F(ConsoleDialogTest, WithoutATerminalTheFinalCloseIsPressedAtOnce) {
  // Install leaves the dialog open with errors, as the end-of-run summary does.
  Handlers.Install = [](DialogHost& Host) {
    // The first press sets RunFinished and relabels the button, leaving the dialog open; the
    // second finds the flag set and ends with 1. Calls therefore holds two installs.
    if (Globals().RunFinished) {
      Host.EndDialog(1);
      return;
    }
    Globals().RunFinished = true;
    Host.SetItemText(ITEM_INSTALL, "Close");
  };
  EXPECT_EQ(Ui.RunStartDialog(Handlers), 1);
  const std::string Install = "install(" + CurrentFolder() + ") ";
  EXPECT_EQ(Handlers.Calls, "init " + Install + Install);
}

TEST_F(ConsoleDialogTest, WithoutATerminalADialogThatStaysOpenStillEnds) {
  // With empty functions the handlers still record their calls, but nothing calls EndDialog. The
  // session has to press Cancel once and return 0 rather than loop.
  Handlers.Install = nullptr;
  Handlers.Cancel = nullptr;
  EXPECT_EQ(Ui.RunStartDialog(Handlers), 0);
  EXPECT_EQ(Handlers.Calls, "init install(" + CurrentFolder() + ") cancel ");
}

TEST_F(ConsoleDialogTest, SentInstallRunsBeforeTheDialogIsShown) {
  Attach("");
  Handlers.Init = [](DialogHost& Host) {
    Host.ShowViewerText("never shown");
    Host.SendInstall();
  };
  EXPECT_EQ(Ui.RunStartDialog(Handlers), 1);
  EXPECT_EQ(Handlers.Calls, "init install(" + CurrentFolder() + ") ");
  EXPECT_EQ(TerminalOutput(), ""); // a hidden run without errors shows nothing
}

TEST_F(ConsoleDialogTest, TheSessionShowsTheDialogAndAsksForTheDestination) {
  // The first line answers the folder prompt; the empty second line accepts the default of
  // "Install? [Y/n]".
  Attach("/opt/demo\n\n");
  Handlers.Init = [](DialogHost& Host) {
    // The escape byte must come out as '?', which leaves "[31m" as harmless plain text in the
    // expected caption.
    Host.SetCaption("Demo \x1b[31msetup");
    Host.ShowViewerText(" <ul><li>Press <b>Install</b> button.</li><br><br>");
  };
  EXPECT_EQ(Ui.RunStartDialog(Handlers), 1);
  EXPECT_EQ(Handlers.Calls, "init browse install(/opt/demo) ");
  const std::string Current = CurrentFolder();
  EXPECT_EQ(TerminalOutput(), "\nDemo ?[31msetup\n\n"
                              " Press Install button.\n\n\n\n"
                              "Destination folder: " +
                                  Current +
                                  "\n"
                                  "Select destination folder [" +
                                  Current + "]: Install? [Y/n] ");
}

TEST_F(ConsoleDialogTest, AnswersThatCancel) {
  // The first input keeps the folder and then declines, the second keeps the folder and ends at
  // the install question, and the third ends at the folder prompt.
  for (const std::string Typed : {"\nn\n", "\n", ""}) {
    Attach(Typed);
    Handlers.Calls.clear();
    EXPECT_EQ(Ui.RunStartDialog(Handlers), 0) << Typed;
    // "cancel " is seven characters long, so this checks that it was the last call.
    EXPECT_EQ(Handlers.Calls.substr(Handlers.Calls.size() - 7), "cancel ") << Typed;
    EXPECT_EQ(Handlers.Calls.find("install"), std::string::npos) << Typed;
    close(User);
    close(Io.TtyFd);
    // Each pass attaches a new terminal; -1 keeps the closed descriptor numbers from being used
    // again.
    User = Io.TtyFd = -1;
  }
}

TEST_F(ConsoleDialogTest, PostedInstallStartsOnceShownWithoutAsking) {
  // There is no input at all, so any question would meet the end of input and cancel. A result of
  // 1 shows that none was asked.
  Attach("");
  Handlers.Init = [](DialogHost& Host) {
    Host.EnableItem(ITEM_DESTINATION, false);
    Host.PostInstall();
  };
  EXPECT_EQ(Ui.RunStartDialog(Handlers), 1);
  EXPECT_EQ(Handlers.Calls, "init install(" + CurrentFolder() + ") ");
  EXPECT_EQ(TerminalOutput().find("Install?"), std::string::npos);
}

TEST_F(ConsoleDialogTest, CtrlCDuringTheExtractionPressesCancel) {
  Handlers.Install = [](DialogHost&) {
    Globals().ExtractRunning = true;
    // The noted interrupt is acted on inside ShowEntryName, while ExtractRunning is still true.
    // OnCancel then only marks the run as cancelled, and ShowEntryName returns false. Install
    // returns with the dialog still open, so Cancel is pressed a second time, now with
    // ExtractRunning false, and ends the dialog with 0. That gives the two "cancel " entries.
    NoteInterrupt();
    EXPECT_FALSE(ShowEntryName("a.txt", false)); // the extraction stops here
    EXPECT_EQ(Globals().RunState, RUN_CANCELLED);
    Globals().ExtractRunning = false;
  };
  Handlers.Cancel = [](DialogHost& Host) {
    if (Globals().ExtractRunning) {
      Globals().RunState = RUN_CANCELLED;
      return;
    }
    Host.EndDialog(0);
  };
  EXPECT_EQ(Ui.RunStartDialog(Handlers), 0);
  EXPECT_EQ(Handlers.Calls, "init install(" + CurrentFolder() + ") cancel cancel ");
}

TEST_F(ConsoleDialogTest, TheSessionSpeaksTheTranslation) {
  TempFolder Folder;
  // The 4096 filler bytes put the translation block away from the start of the file, so loading
  // has to find it there.
  Folder.WriteFile("setup", std::string(4096, 'x') +
                                TranslationBlock(ReadSourceFile("translations/de.txt")));
  LoadMessageTable(Folder.Path("setup").c_str());
  // The empty line answers the folder prompt opened in Init, "vielleicht" is not a valid answer
  // and makes the install question appear again, and "j" accepts it.
  Attach("\nvielleicht\nj\n");
  Handlers.Init = [](DialogHost& Host) {
    PathBuffer Folder;
    (void)Host.BrowseForFolder(LoadMessage(MSG_SELECT_DEST_FOLDER), Folder);
  };
  Handlers.OnBrowseSkipped = true;
  EXPECT_EQ(Ui.RunStartDialog(Handlers), 1);
  // The loaded table outlives this test's session, so it is reset before other tests expect
  // English texts.
  ResetMessageTable();
  const std::string Current = CurrentFolder();
  EXPECT_EQ(TerminalOutput(), "Zielordner ausw\xC3\xA4hlen [" + Current +
                                  "]: \nVexlor selbstentpackendes Archiv\n\n"
                                  "Zielordner: " +
                                  Current +
                                  "\n"
                                  "Installieren? [J/n] Installieren? [J/n] ");
  EXPECT_EQ(Handlers.Calls, "init install(" + Current + ") ");
}

// TerminateRun ends the process from inside the session; these run in a child.
class ConsoleDialogDeathTest : public ConsoleDialogTest {
protected:
  void SetUp() override {
    ConsoleDialogTest::SetUp();
    Handlers.Init = [](DialogHost& Host) { Host.SendInstall(); };
    // Install runs twice in the child. The first press optionally logs an error and calls
    // TerminateRun; the closing press finds RunFinished set and ends the dialog.
    Handlers.Install = [](DialogHost& Host) {
      RunGlobals& G = Globals();
      if (G.RunFinished) {
        if (G.FatalExitPending) G.RunState = RUN_CLOSED;
        Host.EndDialog(1);
        // EXPECT_EXIT matches the child's standard error, so this line proves that the closing
        // press happened before the process ended.
        write(2, "closed\n", 7);
        return;
      }
      if (LogBeforeFatal) LogError("Read error in the file %s", "a.vok");
      TerminateRun(EXIT_FATAL);
    };
  }
  // Static, so that the lambda in SetUp can read it without a capture. The value carries over
  // between tests, which is why each one sets it first.
  static inline bool LogBeforeFatal = false;
};

TEST_F(ConsoleDialogDeathTest, FatalErrorWithoutScriptOrLogClosesAtOnce) {
  Attach(""); // a user who never answers
  LogBeforeFatal = false;
  EXPECT_EXIT((void)Ui.RunStartDialog(Handlers), ::testing::ExitedWithCode(2), "closed");
}

TEST_F(ConsoleDialogDeathTest, FatalErrorAfterALogLineWaitsForClose) {
  Attach("\n");
  LogBeforeFatal = true;
  EXPECT_EXIT((void)Ui.RunStartDialog(Handlers), ::testing::ExitedWithCode(2), "closed");
}

TEST_F(ConsoleDialogDeathTest, FatalErrorWithoutATerminalNeverWaits) {
  LogBeforeFatal = true;
  EXPECT_EXIT((void)Ui.RunStartDialog(Handlers), ::testing::ExitedWithCode(2), "closed");
}

} // namespace
