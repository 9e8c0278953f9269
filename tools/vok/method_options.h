#pragma once
// The options that choose the compressor: --lz, --ppm, --ppm-order N, --ppm-mem MB.

#include "archive_builder.h"
#include "options.h"

#include <string>

// Takes the option Name (already read) into Settings; false when it is not one of them.
[[nodiscard]] bool TakeMethodOption(ArgReader& Args, const std::string& Name,
                                    BuildSettings& Settings);
