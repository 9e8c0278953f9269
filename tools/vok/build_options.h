#pragma once
// The options `vok a` and `vok sfx` share.

#include "archive_builder.h"
#include "options.h"

// Takes the option Name (already read) into Settings; false when it is not one of them.
[[nodiscard]] bool TakeBuildOption(ArgReader& Args, const std::string& Name,
                                   BuildSettings& Settings);
// Reads a whole file; false when it cannot be opened or read.
[[nodiscard]] bool ReadWholeFile(const Argument& Name, std::string& Bytes);
// The comment (a self-extractor's script) as the stubs read it: ASCII and text of unknown
// encoding as it is; UTF-8 beyond ASCII, and text with a UTF-16 byte-order mark, as UTF-16.
void SetComment(BuildSettings& Settings, std::string Text);
// The option names with attached values ("-m5").
[[nodiscard]] const std::vector<std::string>& AttachedBuildOptions();
// Reports what vok wrote.
void PrintSummary(const std::string& What, uint64_t Bytes);
