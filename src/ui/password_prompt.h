#pragma once
// The password prompt of the stubs: the dialog "GETPASSWORD1" on Windows, a prompt without
// echo on the terminal on Linux. The driver installs it at start-up as the extraction's
// password question (extract/run_password.h).

#include "crypt/password.h"

// Asks for the password of FileName (an entry's or the archive's name) and writes what was
// typed, at most 127 characters, into Password. Returns false on Cancel, and at once when
// the prompt cannot be shown (no terminal, no display): that counts as Cancel.
[[nodiscard]] bool ShowPasswordPrompt(const char* FileName, PasswordBuffer& Password);

// Makes ShowPasswordPrompt the question AskPassword asks.
void InstallPasswordPrompt();
