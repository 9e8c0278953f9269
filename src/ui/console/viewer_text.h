#pragma once
// The form in which the terminal shows an information or licence text, without carriage
// returns: HTML as its plain text; a plain information text as the Windows viewer shows it
// (through its HTML form), a plain licence with its lines as they are.

#include "base/dyn_array.h"

enum class ViewerKind { INFORMATION, LICENSE };

// Writes the terminal form of Text, plain or HTML, into Plain, terminated.
void MakeTerminalText(const char* Text, ViewerKind Kind, DynArray<char>& Plain);
