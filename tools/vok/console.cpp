/*
 * Connects the program's reports to the terminal. Constructing a VokConsole installs it as the
 * report sink and makes it the object behind Console(); destroying it puts the earlier sink back.
 * The progress bar occupies the current stderr line, so the functions that print lines clear it
 * first.
 */
#include "console.h"

#include "base/report.h"
#include "base/system.h"
#include "platform.h"
#include "ui/string_table.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr unsigned BAR_WIDTH = 30;
constexpr uint32_t REDRAW_INTERVAL_MS = 100;
// The bar appears only for work that takes a while.
constexpr uint32_t BAR_DELAY_MS = 500;

// Console() dereferences this without a check, so a VokConsole must exist by then; PrintLine and
// FinishRun also work without one.
VokConsole* Active = nullptr;
uint32_t StartTick = 0;

// The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and turn into
// '?'. Line breaks are replaced too, so one message stays one line.
std::string Sanitized(const std::string& Text) {
  std::string Out = Text;
  for (char& C : Out)
    if ((uint8_t(C) < 0x20 && C != '\t') || C == 0x7F) C = '?';
  return Out;
}

} // namespace

VokConsole::VokConsole() {
  Active = this;
  Previous = InstallReportSink(this);
  BarAllowed = IsTerminal(Stream::ERRORS);
  StartTick = SystemTickCount();
}

VokConsole::~VokConsole() {
  ClearProgress();
  InstallReportSink(Previous);
  Active = nullptr;
}

VokConsole& Console() {
  return *Active;
}

void VokConsole::LoadString(MessageId Id, char* Buffer, size_t Capacity) {
  LoadTableString(Id, Buffer, Capacity);
}

void VokConsole::AppendToLog(const char* Text, bool Highlighted) {
  ClearProgress();
  if (Highlighted) {
    std::fprintf(stderr, "vok: %s\n", Sanitized(Text).c_str());
    std::fflush(stderr);
  } else if (!Quiet) {
    std::printf("%s\n", Sanitized(Text).c_str());
    std::fflush(stdout);
  }
}

void VokConsole::SetProgress(unsigned Percent) {
  DrawBar(Percent, std::string());
}

void VokConsole::ShowWork(uint64_t Done, uint64_t Total, const std::string& Name) {
  // No work at all counts as finished, which also avoids dividing by zero.
  const unsigned Percent = Total == 0 ? 100 : unsigned(Done * 100 / Total);
  DrawBar(Percent > 100 ? 100 : Percent, Name);
}

void VokConsole::DrawBar(unsigned Percent, const std::string& Name) {
  if (!BarAllowed || Quiet) return;
  const uint32_t Now = SystemTickCount();
  // The unsigned difference stays right when the tick counter wraps: 5 - 0xFFFFFFFB is 10.
  if (Now - StartTick < BAR_DELAY_MS) return;
  if (ProgressShown && (int(Percent) == LastPercent || Now - LastDraw < REDRAW_INTERVAL_MS)) return;
  LastDraw = Now;
  LastPercent = int(Percent);
  std::string Bar(BAR_WIDTH, ' ');
  // Percent must not exceed 100, which fills all 30 cells; 50 fills 15.
  for (unsigned I = 0; I < Percent * BAR_WIDTH / 100; I++)
    Bar[I] = '#';
  std::string Shown = Sanitized(Name);
  // Keeps the end of a long name: 3 dots and 33 bytes make the 36 of the column.
  if (Shown.size() > 36) Shown = "..." + Shown.substr(Shown.size() - 33);
  std::fprintf(stderr, "\r[%s] %3u%% %-36s", Bar.c_str(), Percent, Shown.c_str());
  std::fflush(stderr);
  ProgressShown = true;
}

void VokConsole::ClearProgress() {
  if (!ProgressShown) return;
  // The bar line is 74 columns wide, BAR_WIDTH plus 44 for brackets, percentage and name.
  std::fprintf(stderr, "\r%*s\r", int(BAR_WIDTH + 44), "");
  std::fflush(stderr);
  ProgressShown = false;
}

void VokConsole::PumpOneMessage() {
  if (InterruptRequested() && Globals().RunState == RUN_ACTIVE) Globals().RunState = RUN_CANCELLED;
}

void VokConsole::ExitProcess(int Code) {
  ClearProgress();
  std::fflush(stdout);
  std::fflush(stderr);
  EndProcess(Code);
}

void PrintLine(const std::string& Text) {
  if (Active != nullptr) Active->ClearProgress();
  std::printf("%s\n", Sanitized(Text).c_str());
  std::fflush(stdout);
}

void PrintError(const std::string& Text) {
  // Passed through "%s", so a percent sign in a file name is not read as a format.
  LogError("%s", Text.c_str());
}

void Fail(ExitCode Code, const std::string& Text) {
  if (!Text.empty()) PrintError(Text);
  TerminateRun(Code);
}

int FinishRun() {
  if (Active != nullptr) Active->ClearProgress();
  std::fflush(stdout);
  return int(Globals().ExitState.Code);
}
