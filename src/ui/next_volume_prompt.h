#pragma once
// The next-volume prompt of the stubs: the dialog "ASKNEXTVOL" on Windows, with Browse; a
// prompt on the terminal on Linux. Either way the user may change the volume's path before
// the extraction tries it again. The driver installs it at start-up as the extraction's
// next-volume question (extract/volume_switch.h).

#include "base/bounded_string.h"

// Shows the volume Name (at most 1,023 characters) and lets the user change it. Returns true
// for OK (Name then holds the path to try), false on Cancel, and at once when the prompt
// cannot be shown (no terminal, no display): that counts as Cancel.
[[nodiscard]] bool ShowNextVolumePrompt(PathBuffer& Name);

// Makes ShowNextVolumePrompt the question AskNextVolume asks.
void InstallNextVolumePrompt();
