#pragma once
// What an archive reader needs from the options of a run: the password (read and written when
// encrypted headers ask for one), write sharing of the archive file, and how to ask the user.
// The extraction options of a run derive from this, so that one object serves both.

#include "base/bounded_string.h"
#include "base/secure_wipe.h"
#include "crypt/password.h"

struct ArchiveOptions {
  ArchiveOptions() = default;
  ArchiveOptions(const ArchiveOptions&) = delete;
  ArchiveOptions& operator=(const ArchiveOptions&) = delete;
  ~ArchiveOptions() { SecureWipe(Password.Data(), PASSWORD_CAPACITY); }

  PasswordBuffer Password;
  bool ShareForWrite = false;
  // Asks for the password of an archive with encrypted headers; returns false when the user
  // gave none. Null: no password can be obtained (the run then ends as cancelled).
  bool (*AskHeaderPassword)(const char* ArchiveName, PasswordBuffer& Password) = nullptr;
};
