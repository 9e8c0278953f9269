#pragma once
// The program's built-in texts (ui/strings.def) as a table in code. Linux loads its messages
// from it; on Windows the same texts are the module's STRINGTABLE.

#include "base/message_id.h"

#include <cstddef>
#include <span>

struct TableString {
  MessageId Id;
  const char* Text;
};

std::span<const TableString> TableStrings();

// The text of Id, or null when the table lacks it.
[[nodiscard]] const char* FindTableString(MessageId Id);

// Copies the text of Id into Buffer, cut to Capacity - 1 characters; empty when absent.
void LoadTableString(MessageId Id, char* Buffer, size_t Capacity);
