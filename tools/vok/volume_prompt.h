#pragma once
// The question for a missing volume when vok reads a multi-volume archive (vok t, vok x).

#include "base/bounded_string.h"

// Shows the volume Name on the terminal and reads its path: Enter tries the same name again,
// anything typed replaces it. False without a terminal or at the end of input.
[[nodiscard]] bool AskNextVolumeOnTerminal(PathBuffer& Name);
