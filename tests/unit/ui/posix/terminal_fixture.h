#pragma once
// The fixture of the terminal interface's tests: the log channel is a pipe, and the terminal,
// when a test wants one, a socket pair whose far end plays the user.

#include "base/globals.h"
#include "base/report.h"
#include "ui/console/console_ui.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

class TerminalFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    ASSERT_EQ(pipe(LogPipe), 0);
    fcntl(LogPipe[0], F_SETFL, O_NONBLOCK);
    Io.LogFd = LogPipe[1];
    Ui.Attach(Io);
    InstallReportSink(&Ui);
    (void)TakeInterrupt();
  }
  void TearDown() override {
    InstallReportSink(nullptr);
    DetachTerminal();
    for (int Fd : LogPipe)
      close(Fd);
    ResetGlobals();
  }
  // A new terminal; one attached before is closed.
  void AttachTerminal(bool LogIsTerminal = false) {
    DetachTerminal();
    int Pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, Pair), 0);
    Io.TtyFd = Pair[0];
    User = Pair[1];
    Io.LogIsTerminal = LogIsTerminal;
    Ui.Attach(Io);
  }
  // Types the answers ahead and then ends the input.
  void Type(const std::string& Answers) {
    ASSERT_EQ(write(User, Answers.data(), Answers.size()), ssize_t(Answers.size()));
    shutdown(User, SHUT_WR);
  }
  // A new terminal on which Typed is waiting, then the end of input.
  void Attach(const std::string& Typed) {
    AttachTerminal();
    Type(Typed);
  }
  void DetachTerminal() {
    for (int* Fd : {&User, &Io.TtyFd}) {
      if (*Fd >= 0) close(*Fd);
      *Fd = -1;
    }
    Ui.Attach(Io);
  }
  std::string TerminalOutput() {
    fcntl(User, F_SETFL, O_NONBLOCK);
    return ReadAvailable(User);
  }
  std::string Log() { return ReadAvailable(LogPipe[0]); }

  static std::string ReadAvailable(int Fd) {
    std::string Text;
    char Buffer[4096];
    for (ssize_t Got; (Got = read(Fd, Buffer, sizeof Buffer)) > 0;)
      Text.append(Buffer, size_t(Got));
    return Text;
  }

  int LogPipe[2] = {-1, -1};
  int User = -1;
  TerminalChannels Io;
  ConsoleUi Ui;
};
