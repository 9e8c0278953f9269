/* The next-volume prompt's own texts, shared by the resource script and the terminal
   interface. Plain preprocessor definitions, so that the resource compiler can read them too.
   The dialog's text about inserting a disk has quotes, which the resource script writes in its
   own way; it is in voksfx.rc. */
#pragma once

#define NEXT_VOLUME_CAPTION "Next volume is required"
#define NEXT_VOLUME_LABEL "You need to have the following volume to continue extraction:"
#define NEXT_VOLUME_BROWSE_TEXT "&Browse..."
#define NEXT_VOLUME_OK_TEXT "OK"
#define NEXT_VOLUME_CANCEL_TEXT "Cancel"
/* The terminal's line after the name: Enter keeps the name, a path replaces it. */
#define NEXT_VOLUME_CONSOLE_PROMPT "Path of the volume (Enter: try again, Ctrl-C: cancel): "
