#pragma once
// Matching of file masks against archived paths, and the selection of an entry by the mask
// lists of an extraction. All comparisons ignore case.

#include "base/wide.h"
#include "fs/name_list.h"

#include <cstdint>

// Entries whose name part begins with this (in any letter case) are never selected by a
// mask that does not name them.
constexpr const char* SKIPPED_NAME_PREFIX = "__vok_";

// The mask names the entry itself, a folder that contains it, or matches it by wildcards.
[[nodiscard]] bool MatchPath(const char* Mask, const char* Name);
// "*" and "?" with the MS-DOS rules for "*." and ".*".
[[nodiscard]] bool MatchWildcard(const char* Mask, const char* Name);

// The number (from 1) of the first of FileMasks that matches Name, or 0. Names of 1024 units
// or more are never selected; nor are names matched by a mask of Exclude, or, when Include is
// not empty, matched by none of its masks (those compare the safe relative parts). Exact, when
// given, tells whether the mask equals the name.
[[nodiscard]] uint32_t SelectByMasks(NameList& FileMasks, NameList& Exclude, NameList& Include,
                                     const char* Name, const WideChar* NameW, bool* Exact);
