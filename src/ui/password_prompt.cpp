/*
 * Registers the password prompt with the extraction and drops the call's result.
 */
#include "ui/password_prompt.h"

#include "extract/run_password.h"

void InstallPasswordPrompt() {
  (void)InstallPasswordQuestion(ShowPasswordPrompt);
}
