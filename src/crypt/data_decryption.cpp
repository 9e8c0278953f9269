/*
 * Sets the version that gates decryption, then has PrepareKey set up the key.
 */
#include "crypt/data_decryption.h"

void SetDecryption(DataDecryption& State, uint32_t Version, const char* Password,
                   const uint8_t* Salt, bool PreserveInput, PasswordWidener Widen) {
  const bool HasPassword = Password != nullptr && Password[0] != 0;
  State.Version = HasPassword ? Version : 0;
  // Version 0 also counts as old here, but only an active state is cleared.
  const bool OldVersion = Version < FIRST_AES_VERSION;
  if (State.Active() && OldVersion) State.Decryptor.Clear();
  PrepareKey(State.Decryptor, Password, Salt, PreserveInput, OldVersion, Widen);
}
