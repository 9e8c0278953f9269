// The localized message table on an arbitrary module file: the marker scan (which stops at
// the archive's signature), the block's decoding, the direction, and the lookups the user
// interface makes: messages, dialog texts and scale entries, for texts that the seeds
// translate and for the cut lengths of every buffer the program uses.
#include "base/bounded_string.h"
#include "base/format.h"
#include "fuzz_support.h"
#include "ui/message_table.h"

namespace {

struct Lookup {
  const char* Text;
  const char* Dialog; // null for a string-table message
};
// The texts of fuzz/corpus/message_block: the seed writer translates the same ones.
constexpr Lookup LOOKUPS[] = {
    {"Extracting %s", nullptr},
    {"CRC failed in %s", nullptr},
    {"", nullptr},
    {"Install", "STARTDLG"},
    {"Cancel", "STARTDLG"},
    {"", "STARTDLG"},
    {"LTR", "LTR"},
    {"Destination folder", "STARTDLG"},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  BeginFuzzInput();
  FuzzInput In;
  if (!SplitInput(Data, Size, 0, 0, In)) return 0;
  // A name with a separator is taken as it stands, not beside the running program.
  char Name[PATH_CAPACITY];
  (void)FormatText(Name, sizeof Name, ".\\%s", WriteScratchFile("message_block", In.Data));
  LoadMessageTable(Name);
  for (const Lookup& L : LOOKUPS) {
    char Text[DIALOG_TEXT_CAPACITY];
    LocalizeText(L.Text, Text, MESSAGE_TEXT_CAPACITY, L.Dialog,
                 L.Dialog != nullptr ? TEXT_DIALOG : TEXT_STRING);
    if (L.Dialog != nullptr) (void)LocalizeDialogText(L.Dialog, L.Text, Text);
  }
  int Width = 0, Height = 0;
  (void)DialogScale("STARTDLG", Width, Height);
  ResetMessageTable();
  return 0;
}
