/*
 * Shared steps for reading an archive: prompting for a password, opening, and making an entry's
 * name printable. OpenArchive returns only once Reader has recognised the archive; its failures
 * end the run.
 */
#include "archive_open.h"

#include "base/report.h"
#include "console.h"
#include "fs/charset.h"

bool AskPasswordOnTerminal(const char* Name, PasswordBuffer& Password) {
  std::string Line;
  const std::string Shown = ForDisplay(Name);
  if (!ReadTerminalLine(("Password for " + Shown + ": ").c_str(), true, Line)) {
    PrintError("no password for " + Shown + " (give it as -pPASSWORD)");
    return false;
  }
  // An empty answer leaves Password untouched and, unlike a failed read, prints nothing.
  if (Line.empty()) return false;
  (void)Password.Assign(Line.c_str());
  // Must follow Assign, which reads these characters, and precede Line's destruction, which frees
  // them unwiped.
  SecureWipe(Line.data(), Line.size());
  return true;
}

void OpenArchive(ArchiveReader& Reader, const Argument& Archive) {
  WidePathBuffer Wide(Archive.Wide.c_str());
  if (!Reader.OpenOrReport(Archive.Narrow.c_str(), Wide.Data())) TerminateRun(EXIT_OPEN_FAILED);
  if (!Reader.RecognizeArchive(false)) {
    // A failed check of an encrypted header (wrong password) has reported itself.
    if (Reader.LastFault == ReaderFault::ENCRYPTED_CHECK) TerminateRun(EXIT_BAD_DATA);
    ReportError("%s", LoadMessage(MSG_NOT_ARCHIVE));
    TerminateRun(EXIT_FATAL);
  }
}

std::string DisplayName(const EntryHeader& Header) {
  PathBuffer Narrow;
  // The OEM name also serves when ToNarrow fails on an existing wide name.
  if (Header.WideName.Empty() || !ToNarrow(Header.WideName, Narrow.Data(), PATH_CAPACITY))
    OemToAnsi(Header.Name, Narrow.Data(), PATH_CAPACITY);
  return ForDisplay(Narrow.Data());
}
