/*
 * Expands ui/strings.def into a constant array and looks texts up by linear search.
 */
#include "ui/string_table.h"

#include "base/bounded_string.h"

namespace {

constexpr TableString STRINGS[] = {
#define VOK_STRING(Id, Text) {Id, Text},
#include "ui/strings.def"
#undef VOK_STRING
};

} // namespace

std::span<const TableString> TableStrings() {
  return STRINGS;
}

const char* FindTableString(MessageId Id) {
  // Should an Id occur twice, the first entry wins.
  for (const TableString& S : STRINGS)
    if (S.Id == Id) return S.Text;
  return nullptr;
}

void LoadTableString(MessageId Id, char* Buffer, size_t Capacity) {
  const char* Text = FindTableString(Id);
  // With a zero Capacity not even the terminator fits, so Buffer stays untouched.
  if (Capacity != 0) CopyBounded(Buffer, Capacity, Text != nullptr ? Text : "");
}
