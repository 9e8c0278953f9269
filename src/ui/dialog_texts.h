/* The dialogs' own texts, shared by the resource script, the terminal interface and the
   catalogue of translatable texts (ui/dialog_catalogue.cpp). Plain preprocessor definitions, so
   that the resource compiler can read them too; a double quote is written \x22. A dialog's
   texts are translated by their template name, so a template must take its texts from here. */
#pragma once

#define START_DIALOG_CAPTION "Vexlor self-extracting archive"
#define START_DIALOG_DESTINATION_LABEL "&Destination folder"
#define START_DIALOG_BROWSE_TEXT "Bro&wse..."
#define START_DIALOG_PROGRESS_LABEL "Installation progress"
#define START_DIALOG_INSTALL_TEXT "Install"
#define START_DIALOG_CANCEL_TEXT "Cancel"

/* "GETPASSWORD1": ui/password_texts.h */
/* "ASKNEXTVOL" */
#define NEXT_VOLUME_DIALOG_CAPTION "Next volume is required"
#define NEXT_VOLUME_DIALOG_LABEL "You need to have the following volume to continue extraction:"
#define NEXT_VOLUME_DIALOG_BROWSE_TEXT "&Browse..."
/* \042 where a hexadecimal digit follows the quote ("\x22C" would be one character). */
#define NEXT_VOLUME_DIALOG_HINT                                                                    \
  "Insert a disk with this volume and press \x22OK\x22 to try again or press \042Cancel\x22 to "   \
  "break extraction"
/* "REPLACEFILEDLG" */
#define REPLACE_DIALOG_CAPTION "Confirm file replace"
#define REPLACE_DIALOG_EXISTS_LABEL "The following file already exists"
#define REPLACE_DIALOG_QUESTION_LABEL "Would you like to replace the existing file"
#define REPLACE_DIALOG_WITH_LABEL "with this one ?"
#define REPLACE_DIALOG_YES_TEXT "&Yes"
#define REPLACE_DIALOG_YES_ALL_TEXT "Yes to &All"
#define REPLACE_DIALOG_RENAME_TEXT "&Rename"
#define REPLACE_DIALOG_NO_TEXT "&No"
#define REPLACE_DIALOG_NO_ALL_TEXT "No to A&ll"
#define REPLACE_DIALOG_CANCEL_TEXT "&Cancel"
/* "RENAMEDLG" */
#define RENAME_DIALOG_CAPTION "Rename"
#define RENAME_DIALOG_FROM_LABEL "Rename file"
#define RENAME_DIALOG_TO_LABEL "to"
/* "LICENSEDLG" */
#define LICENSE_DIALOG_CAPTION "License"
#define LICENSE_DIALOG_ACCEPT_TEXT "Accept"
#define LICENSE_DIALOG_DECLINE_TEXT "Decline"
/* Buttons of several dialogs. */
#define DIALOG_OK_TEXT "OK"
#define DIALOG_CANCEL_TEXT "Cancel"

/* The terminal's own prompts, translated as the texts of a dialog named "CONSOLE". A label's
   letter in brackets is the key that answers it. */
#define CONSOLE_PRESS_ENTER_TO_CLOSE "Press Enter to close"
#define CONSOLE_PRESS_ENTER_TO_CONTINUE "Press Enter to continue"
#define CONSOLE_OK_LABEL "[O]K"
#define CONSOLE_YES_LABEL "[Y]es"
#define CONSOLE_NO_LABEL "[N]o"
#define CONSOLE_RETRY_LABEL "[R]etry"
#define CONSOLE_CANCEL_LABEL "[C]ancel"
#define CONSOLE_MORE_PROMPT "-- More -- (Space or Enter: next page, Q: skip the rest)"
