#pragma once
// The commands of vok. Each takes the arguments after its name and returns the exit code;
// fatal errors end vok from inside with their own code.

#include "platform.h"

#include <vector>

[[nodiscard]] int CommandAdd(const std::vector<Argument>& Args);
[[nodiscard]] int CommandList(const std::vector<Argument>& Args);
[[nodiscard]] int CommandTest(const std::vector<Argument>& Args);
[[nodiscard]] int CommandExtract(const std::vector<Argument>& Args);
[[nodiscard]] int CommandSfx(const std::vector<Argument>& Args);
[[nodiscard]] int CommandMessages(const std::vector<Argument>& Args);

// The help of one command (null: the overview) on stdout. False for an unknown command.
[[nodiscard]] bool PrintHelp(const char* Command);
