/* The start dialog's own texts, shared by the resource script and the terminal interface.
   Plain preprocessor definitions, so that the resource compiler can read them too. */
#pragma once

#define START_DIALOG_CAPTION "Vexlor self-extracting archive"
#define START_DIALOG_DESTINATION_LABEL "&Destination folder"
#define START_DIALOG_BROWSE_TEXT "Bro&wse..."
#define START_DIALOG_PROGRESS_LABEL "Installation progress"
#define START_DIALOG_INSTALL_TEXT "Install"
#define START_DIALOG_CANCEL_TEXT "Cancel"
