#pragma once
// Lines of a plain text broken to fit a terminal's width: at the last blank that still fits
// (the blank itself goes), or within a word that is longer than a whole line. Widths count
// characters, a UTF-8 sequence as one.

#include "base/dyn_array.h"

#include <cstddef>

// Appends the wrapped form of Text to Out and terminates it. Lines end with "\n".
void WrapText(const char* Text, size_t Width, DynArray<char>& Out);
