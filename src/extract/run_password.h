#pragma once
// The run's password beyond the extraction itself: the question the user interface asks for
// it, and the wipe of every password and key at the end of the run. ui/ installs the question
// at start-up (the console prompt on Linux, the password dialog on Windows); this layer cannot
// call upward.

#include "crypt/password.h"

// Shows the password prompt for FileName and writes what was typed (possibly nothing) into
// Password. False when the user cancelled, or when nobody can be asked.
using PasswordQuestion = bool (*)(const char* FileName, PasswordBuffer& Password);

// Installs the question AskPassword uses; null takes it away. Returns the previous one. While
// one is installed it is asked instead of the ExtractPrompts' AskPasswordText.
PasswordQuestion InstallPasswordQuestion(PasswordQuestion Question);
PasswordQuestion InstalledPasswordQuestion();

// Fills StoredPassword (both forms), the key cache and every live password and key buffer
// with zeros. Every way out of a run that does not go through TerminateRun calls it.
void WipeRunSecrets();
