#pragma once
// The replace question "REPLACEFILEDLG" and the rename dialog "RENAMEDLG", and the extraction's
// prompts that ask through them.

#include "base/bounded_string.h"

#include <cstdint>

// Longest new name the rename dialog gives back.
constexpr int RENAME_CAPACITY = 80;

// Asks what to do with the existing file Name, showing it beside the archived file's size and
// MS-DOS time. Returns 1 Yes, 2 No, 3 Yes to All, 4 Rename, 5 Cancel, 6 No to All; a dialog that
// cannot be shown counts as Cancel.
[[nodiscard]] int RunReplaceDialog(const char* Name, uint32_t NewSize, uint32_t NewDosTime);
// Asks for a new name for Name; on OK Name holds it, at most 79 characters. False on Cancel.
[[nodiscard]] bool RunRenameDialog(PathBuffer& Name);

// Makes these dialogs (and the password dialog) the questions of the extraction.
void InstallWinExtractPrompts();
