/* The password prompt's own texts, shared by the resource script and the terminal interface.
   Plain preprocessor definitions, so that the resource compiler can read them too. */
#pragma once

#define PASSWORD_DIALOG_CAPTION "Enter password"
#define PASSWORD_DIALOG_LABEL "&Enter password for the encrypted file:"
#define PASSWORD_DIALOG_OK_TEXT "OK"
#define PASSWORD_DIALOG_CANCEL_TEXT "Cancel"
/* The terminal's line after the label and the name. */
#define PASSWORD_CONSOLE_PROMPT "Password: "
