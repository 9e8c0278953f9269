#pragma once
// Opening an archive for `vok l`, `vok t` and `vok x`: the password option and prompt.

#include "archive/archive_reader.h"
#include "platform.h"

#include <string>

// Asks for a password on the terminal (echo off). False without a terminal or answer.
[[nodiscard]] bool AskPasswordOnTerminal(const char* Name, PasswordBuffer& Password);

// Opens Archive for reading in Reader and recognises it; ends vok with EXIT_OPEN_FAILED or
// EXIT_FATAL (message 120) when that fails.
void OpenArchive(ArchiveReader& Reader, const Argument& Archive);

// The entry's name as this system shows it: the wide form when there is one, else the OEM
// name in the narrow code page.
[[nodiscard]] std::string DisplayName(const EntryHeader& Header);
