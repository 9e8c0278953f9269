#pragma once
// The options `vok a` and `vok sfx` share.

#include "archive_builder.h"
#include "options.h"

// Takes the option Name (already read) into Settings; false when it is not one of them.
[[nodiscard]] bool TakeBuildOption(ArgReader& Args, const std::string& Name,
                                   BuildSettings& Settings);
// The option names with attached values ("-m5").
[[nodiscard]] const std::vector<std::string>& AttachedBuildOptions();
// Reports what vok wrote.
void PrintSummary(const std::string& What, uint64_t Bytes);
