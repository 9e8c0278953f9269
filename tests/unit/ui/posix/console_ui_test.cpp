/*
 * Tests the console front end at the level of single operations: log lines, the progress bar,
 * message boxes, line prompts and Ctrl-C. Output is checked on two separate channels, the log and
 * the terminal, and whether each is a terminal decides what is written and whether a question can
 * be asked. Interrupts are noted once and then taken by whichever comes first, a prompt or the
 * message pump. Tests that change the signal handler or the message table restore it at the end,
 * because both are shared by the whole process.
 */
#include "base/globals.h"
#include "base/report.h"
#include "support/temp_folder.h"
#include "ui/console/console_ui.h"
#include "ui/message_table.h"
#include "unit/ui/posix/terminal_fixture.h"
#include "unit/ui/translation_fixture.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class ConsoleTest : public TerminalFixture {};

TEST_F(ConsoleTest, LogLinesGoToTheLogChannel) {
  LogLine("Extracting %s", "a.txt");
  LogError("CRC failed in %s", "b.txt");
  EXPECT_EQ(Log(), "Extracting a.txt\nCRC failed in b.txt\n");
}

TEST_F(ConsoleTest, ErrorsAreBoldRedOnATerminal) {
  Io.LogIsTerminal = true;
  // Io is changed after the fixture's setup, so it is attached again for the new setting to take
  // effect.
  Ui.Attach(Io);
  LogLine("plain");
  LogError("bad");
  EXPECT_EQ(Log(), "plain\n\x1b[1;31mbad\x1b[0m\n");
}

TEST_F(ConsoleTest, ControlCharactersFromNamesCannotSteerTheTerminal) {
  // The literal is split because "\x9b2" would otherwise be read as one hex escape.
  LogLine("Extracting %s", "evil\x1b]0;title\x07\r\nname\x7f\xc2\x9b"
                           "2J\xc3\xa9");
  // ESC, BEL, CR, LF and DEL each become one '?'. The two bytes C2 9B encode a single control
  // character and also become one, while the letter encoded as C3 A9 passes unchanged.
  EXPECT_EQ(Log(), "Extracting evil?]0;title???name??2J\xc3\xa9\n");
}

TEST_F(ConsoleTest, ProgressBarOnlyOnATerminalAndClearedBeforeALine) {
  ShowProgress(100, 42);
  EXPECT_EQ(Log(), "");
  Io.LogIsTerminal = true;
  Ui.Attach(Io);
  ShowProgress(100, 42);
  ShowProgress(100, 42); // unchanged: not drawn again
  LogLine("next");
  ShowProgress(100, 100);
  Ui.ClearProgress();
  // The bar has 30 cells: 42 percent is 12.6, drawn as 12 filled ones. The repeated call adds
  // nothing, and the log line first erases the bar so that the two do not mix.
  EXPECT_EQ(Log(), "\r[############------------------]  42%"
                   "\r\x1b[Knext\n"
                   "\r[##############################] 100%"
                   "\r\x1b[K");
}

TEST_F(ConsoleTest, WithoutATerminalABoxAnswersAsItsCancelAndIsLogged) {
  EXPECT_EQ(Ui.ShowMessageBox("disk full", "Error", BOX_ICON_WARNING | BOX_RETRY_CANCEL),
            BOX_RESULT_CANCEL);
  EXPECT_EQ(Ui.ShowMessageBox("Create?", "Setup", BOX_ICON_QUESTION | BOX_YES_NO), BOX_RESULT_NO);
  EXPECT_EQ(Ui.ShowMessageBox("done", "Error", BOX_ICON_WARNING | BOX_OK), BOX_RESULT_OK);
  // The write-error question goes the same way: its box is logged and answered with Cancel, which
  // means no retry.
  EXPECT_FALSE(AskRetryWrite("x.bin"));
  EXPECT_EQ(Log(), "Error: disk full\nSetup: Create?\nError: done\n"
                   "Error: Write error in the file x.bin. Probably the disk is full\n");
}

TEST_F(ConsoleTest, BoxesAskOnTheTerminal) {
  struct Case {
    unsigned Flags;
    std::string Typed;
    int Expected;
  };
  const Case Cases[] = {
      {BOX_RETRY_CANCEL, "r\n", BOX_RESULT_RETRY},
      {BOX_RETRY_CANCEL, "\n", BOX_RESULT_RETRY}, // Enter: the first button
      {BOX_RETRY_CANCEL, "what\nC\n", BOX_RESULT_CANCEL},
      {BOX_RETRY_CANCEL, "", BOX_RESULT_CANCEL}, // end of input
      {BOX_YES_NO, "n\n", BOX_RESULT_NO},
      {BOX_YES_NO, "yes\n", BOX_RESULT_YES},
      {BOX_OK, "", BOX_RESULT_OK},
  };
  // Every case gets a fresh terminal, so unread input from one cannot answer the next.
  for (const Case& C : Cases) {
    AttachTerminal();
    Type(C.Typed);
    EXPECT_EQ(Ui.ShowMessageBox("text", "Caption", C.Flags), C.Expected) << C.Typed;
    close(User);
    close(Io.TtyFd);
    User = Io.TtyFd = -1;
  }
  AttachTerminal();
  Type("c\n");
  EXPECT_EQ(Ui.ShowMessageBox("Write error\nline two", "Error", BOX_RETRY_CANCEL),
            BOX_RESULT_CANCEL);
  EXPECT_EQ(TerminalOutput(),
            "\nError: Write error\nline two\n[R]etry / [C]ancel (Enter: [R]etry)? ");
  EXPECT_EQ(Log(), "");
}

TEST_F(ConsoleTest, MessagesAndBoxesSpeakTheTranslation) {
  TempFolder Folder;
  Folder.WriteFile("setup", TranslationBlock(ReadSourceFile("translations/de.txt")));
  LoadMessageTable(Folder.Path("setup").c_str());
  // Split again because the 'e' of "en" is a hex digit and would extend the escape.
  EXPECT_STREQ(LoadMessage(MSG_CLOSE), "Schlie\xC3\x9F"
                                       "en");
  struct Case {
    std::string Typed;
    int Expected;
  };
  // The translated key answers, and the English one still does.
  for (const Case& C : {Case{"j\n", BOX_RESULT_YES}, Case{"Y\n", BOX_RESULT_YES},
                        Case{"nein\n", BOX_RESULT_NO}, Case{"\n", BOX_RESULT_YES}}) {
    AttachTerminal();
    Type(C.Typed);
    EXPECT_EQ(Ui.ShowMessageBox("Weiter?", LoadMessage(MSG_ERROR_CAPTION), BOX_YES_NO), C.Expected)
        << C.Typed;
    EXPECT_EQ(TerminalOutput(), "\nFehler: Weiter?\n[J]a / [N]ein (Enter: [J]a)? ");
    close(User);
    close(Io.TtyFd);
    User = Io.TtyFd = -1;
  }
  ResetMessageTable();
}

TEST_F(ConsoleTest, CtrlCWithoutADialogCancelsTheRun) {
  // Pumping without a noted interrupt must leave the run active; only the second pump finds one.
  PumpOneMessage();
  EXPECT_EQ(Globals().RunState, RUN_ACTIVE);
  NoteInterrupt();
  PumpOneMessage();
  EXPECT_EQ(Globals().RunState, RUN_CANCELLED);
  EXPECT_FALSE(TakeInterrupt()); // taken once
}

TEST_F(ConsoleTest, CtrlCWakesAWaitingPrompt) {
  AttachTerminal();
  InstallInterruptHandler();
  // The signal is aimed at the thread that waits in the prompt. Sent to the whole process, it
  // could be handled on the helper thread and leave the wait undisturbed.
  const pthread_t Reader = pthread_self();
  std::thread Presser([Reader] {
    // The delay gives AskLine time to start waiting.
    usleep(100 * 1000);
    pthread_kill(Reader, SIGINT);
  });
  PathBuffer Answer;
  const PromptResult Result = Ui.AskLine("Install? ", Answer);
  Presser.join();
  signal(SIGINT, SIG_DFL);
  EXPECT_EQ(Result, PromptResult::INTERRUPTED);
  EXPECT_FALSE(TakeInterrupt()); // the prompt took it as its answer
}

// Ctrl-C just before a prompt starts to wait: the prompt must not wait for a key first.
TEST_F(ConsoleTest, CtrlCJustBeforeAPromptAnswersIt) {
  AttachTerminal();
  InstallInterruptHandler();
  // An answer is already available, so the result shows that the pending interrupt takes
  // precedence over typed input.
  Type("y\n");
  raise(SIGINT);
  PathBuffer Answer;
  const PromptResult Result = Ui.AskLine("Install? ", Answer);
  signal(SIGINT, SIG_DFL);
  EXPECT_EQ(Result, PromptResult::INTERRUPTED);
}

// A second Ctrl-C ends the program at once; a prompt's terminal settings must not outlive it.
TEST(TerminalModeDeathTest, ASecondCtrlCPutsTheTerminalSettingsBack) {
  const int Master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(Master, 0);
  ASSERT_EQ(grantpt(Master), 0);
  ASSERT_EQ(unlockpt(Master), 0);
  const int Slave = open(ptsname(Master), O_RDWR | O_NOCTTY);
  ASSERT_GE(Slave, 0);
  termios Before{};
  ASSERT_EQ(tcgetattr(Slave, &Before), 0);
  // Echo must be on beforehand, or the final comparison could not show that it was put back.
  ASSERT_NE(Before.c_lflag & ECHO, 0u);
  // The child turns echo and line mode off and raises SIGINT twice. The second must kill it;
  // reaching _exit(0) would fail the test. The settings belong to the terminal device rather than
  // the process, so the parent can read what the child left behind.
  EXPECT_EXIT(
      {
        InstallInterruptHandler();
        const TerminalMode Keys(Slave, ICANON | ECHO, 0);
        raise(SIGINT);
        raise(SIGINT);
        _exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
  termios After{};
  ASSERT_EQ(tcgetattr(Slave, &After), 0);
  EXPECT_EQ(After.c_lflag & (ECHO | ICANON), Before.c_lflag & (ECHO | ICANON));
  close(Slave);
  close(Master);
}

TEST_F(ConsoleTest, AskLineCutsLongAnswersAndDropsCarriageReturns) {
  AttachTerminal();
  // The 1500 characters are cut to 1023 and the rest of that line is discarded; otherwise the
  // third call would return leftover x's instead of "last".
  Type("a\r\n" + std::string(1500, 'x') + "\nlast");
  PathBuffer Answer;
  EXPECT_EQ(Ui.AskLine("? ", Answer), PromptResult::ANSWERED);
  EXPECT_STREQ(Answer, "a");
  EXPECT_EQ(Ui.AskLine("? ", Answer), PromptResult::ANSWERED);
  EXPECT_EQ(Answer.Length(), 1023u);
  EXPECT_EQ(Ui.AskLine("? ", Answer), PromptResult::ANSWERED); // unterminated last line
  EXPECT_STREQ(Answer, "last");
  EXPECT_EQ(Ui.AskLine("? ", Answer), PromptResult::ENDED);
  Ui.Attach(TerminalChannels{});
  EXPECT_EQ(Ui.AskLine("? ", Answer), PromptResult::NO_TERMINAL);
}

} // namespace
