/*
 * Questions go to whatever prompt object is installed, and the answers that outlast one question
 * are kept in the run's globals. Later calls look there first, so a "to all" choice or a typed
 * password is not asked for again. Cancelling marks the whole run as cancelled.
 */
#include "extract/extract_prompts.h"

#include "base/globals.h"
#include "extract/run_password.h"
#include "fs/file_attributes.h"

namespace {

// Borrowed, never deleted here: the object must outlive its installation.
ExtractPrompts* Installed = nullptr;

// The values must match the numbers AskReplace returns.
enum ReplaceResult : int {
  REPLACE_YES = 1,
  REPLACE_NO = 2,
  REPLACE_YES_TO_ALL = 3,
  REPLACE_RENAME = 4,
  REPLACE_CANCEL = 5,
  REPLACE_NO_TO_ALL = 6,
};

} // namespace

ExtractPrompts* InstallExtractPrompts(ExtractPrompts* Prompts) {
  ExtractPrompts* Previous = Installed;
  Installed = Prompts;
  return Previous;
}

OverwriteAnswer AskOverwrite(PathBuffer& Name, uint32_t NewSize, uint32_t NewDosTime) {
  RunGlobals& G = Globals();
  for (;;) {
    // Starting from Cancel ends the loop when no prompt is installed.
    int Result = REPLACE_CANCEL;
    if (G.YesToAll)
      Result = REPLACE_YES;
    else if (G.NoToAll)
      Result = REPLACE_NO;
    else if (Installed != nullptr)
      Result = Installed->AskReplace(Name, NewSize, NewDosTime);
    switch (Result) {
    case REPLACE_YES_TO_ALL:
      G.YesToAll = true;
      [[fallthrough]];
    case REPLACE_YES:
      (void)ClearAttributes(Name, nullptr);
      return OVERWRITE_YES;
    case REPLACE_NO_TO_ALL:
      G.NoToAll = true;
      [[fallthrough]];
    case REPLACE_NO:
      return OVERWRITE_NO;
    case REPLACE_RENAME:
      return OVERWRITE_RENAME;
    case REPLACE_CANCEL:
      G.RunState = RUN_CANCELLED;
      return OVERWRITE_CANCEL;
    default:
      break; // the dialog gave nothing usable: ask again
    }
  }
}

bool AskPassword(PasswordKind, const char* FileName, PasswordBuffer& Out) {
  RunGlobals& G = Globals();
  if (G.StoredPassword.Empty()) {
    PasswordBuffer Typed;
    // An installed password question takes precedence over the prompt object.
    const PasswordQuestion Question = InstalledPasswordQuestion();
    const bool Answered = Question != nullptr
                              ? Question(FileName, Typed)
                              : Installed != nullptr && Installed->AskPasswordText(FileName, Typed);
    if (!Answered) {
      Out.Assign("");
      G.RunState = RUN_CANCELLED;
      return false;
    }
    G.StoredPassword.Assign(Typed);
  }
  Out.Assign(G.StoredPassword);
  // An empty typed password counts as none, yet does not cancel the run; since the stored one
  // stays empty, the next call asks again.
  return !Out.Empty();
}
