#pragma once
// The password as the prompts, the options and the key derivation hold it: narrow text in the
// system's code page, at most 127 characters in a 128-byte buffer.

#include "base/bounded_string.h"
#include "base/secure_wipe.h"
#include "crypt/wipe_registry.h"

#include <cstddef>

constexpr size_t PASSWORD_CAPACITY = 128;
// At most this many UTF-16 units of a password take part in the key derivation.
constexpr size_t MAX_PASSWORD_UNITS = 127;

using PasswordText = BoundedString<char, PASSWORD_CAPACITY>;

// A password buffer that is wiped when it is cleared, when it goes, and at the run's exit.
class PasswordBuffer {
public:
  PasswordBuffer() = default;
  ~PasswordBuffer() { Wipe(); }
  PasswordBuffer(const PasswordBuffer&) = delete;
  PasswordBuffer& operator=(const PasswordBuffer&) = delete;

  // Copies at most 127 characters; returns false when it had to cut.
  bool Assign(const char* Source) {
    Wipe();
    return Text.Assign(Source);
  }
  void Wipe() { SecureWipe(Text.Data(), PASSWORD_CAPACITY); }
  [[nodiscard]] bool Empty() const { return Text.Empty(); }
  [[nodiscard]] size_t Length() const { return Text.Length(); }
  // Room for PASSWORD_CAPACITY bytes, for prompts that write into it.
  char* Data() { return Text.Data(); }
  const char* Data() const { return Text.Data(); }
  operator const char*() const { return Text.Data(); }

private:
  WipeOnExit Guard{&Text, sizeof Text};
  PasswordText Text;
};
