#pragma once
// The texts the Linux stub hands to the system for a script's programs and shortcuts: a
// parameter string split into words, and the contents of a .desktop file.

#include "base/dyn_array.h"

#include <cstddef>

constexpr size_t MAX_COMMAND_WORDS = 256;

// Splits Text into words at blanks and tabs; a double-quoted part belongs to one word and its
// quotes are dropped. The words are written back to back, each terminated, into Words, and
// pointers to them into Starts (at most MaxWords, and at most MAX_COMMAND_WORDS; the rest is
// dropped). Returns the count.
size_t SplitCommandWords(const char* Text, DynArray<char>& Words, const char** Starts,
                         size_t MaxWords);

struct DesktopEntryFields {
  const char* Name;        // shown in menus and on the desktop
  const char* Description; // may be empty
  const char* Target;      // the program, a system path
  const char* Arguments;   // null: none
  const char* Folder;      // the working folder, a system path; may be empty
  const char* Icon;        // null: none
};
// The contents of a .desktop file of type Application that runs Target with Arguments, quoted
// and escaped as the desktop entry format needs. Control characters become blanks.
void BuildDesktopEntry(const DesktopEntryFields& Fields, DynArray<char>& Text);
