/*
 * Keeps the password question in one process-wide slot, where installing returns the previous one
 * so that a caller can put it back, and zeroes the run's passwords and keys.
 */
#include "extract/run_password.h"

#include "base/globals.h"
#include "base/secure_wipe.h"
#include "crypt/wipe_registry.h"

namespace {
PasswordQuestion Installed = nullptr;
} // namespace

PasswordQuestion InstallPasswordQuestion(PasswordQuestion Question) {
  const PasswordQuestion Previous = Installed;
  Installed = Question;
  return Previous;
}

PasswordQuestion InstalledPasswordQuestion() {
  return Installed;
}

void WipeRunSecrets() {
  RunGlobals& G = Globals();
  SecureWipe(G.StoredPassword.Data(), sizeof G.StoredPassword);
  SecureWipe(G.StoredPasswordW.Data(), sizeof G.StoredPasswordW);
  WipeCryptSecrets();
}
