#pragma once
// The questions an extraction asks the user: what to do with an existing file, and the
// password of an encrypted entry. The dialogs live above this layer, so ui/ installs them here;
// without an installed prompt every question is answered as its Cancel button would be.

#include "archive/archive_options.h"
#include "base/bounded_string.h"

#include <cstdint>

enum OverwriteAnswer : char {
  OVERWRITE_YES = 'Y',
  OVERWRITE_NO = 'N',
  OVERWRITE_RENAME = 'R', // the name buffer holds the new name
  OVERWRITE_CANCEL = 'C',
};

class ExtractPrompts {
public:
  // The replace question for the existing file Name, beside the archived size and MS-DOS time.
  // Returns 1 Yes, 2 No, 3 Yes to All, 4 Rename (Name then holds the new name), 5 Cancel,
  // 6 No to All.
  virtual int AskReplace(PathBuffer& Name, uint32_t NewSize, uint32_t NewDosTime) = 0;
  // The password prompt for FileName; writes what was typed (possibly nothing) into Password.
  // False when the user cancelled.
  [[nodiscard]] virtual bool AskPasswordText(const char* FileName, PasswordBuffer& Password) = 0;

protected:
  ~ExtractPrompts() = default;
};

// Null puts back the built-in answers (every question cancelled). Returns the previous one.
ExtractPrompts* InstallExtractPrompts(ExtractPrompts* Prompts);

// YesToAll and NoToAll answer without asking. Clears the attributes of the existing file before
// it answers Yes, so that a read-only file can be replaced; Cancel sets RUN_CANCELLED.
[[nodiscard]] OverwriteAnswer AskOverwrite(PathBuffer& Name, uint32_t NewSize, uint32_t NewDosTime);

enum PasswordKind : int { PASSWORD_FOR_ENTRY = 1, PASSWORD_FOR_HEADERS = 2 };
// Reuses StoredPassword once it is set; otherwise asks and stores the answer there. Returns
// whether a password was obtained; a cancelled prompt also sets RUN_CANCELLED.
[[nodiscard]] bool AskPassword(PasswordKind Kind, const char* FileName, PasswordBuffer& Out);
