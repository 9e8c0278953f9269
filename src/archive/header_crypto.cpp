#include "archive/header_crypto.h"

namespace {
HeaderDecryptor* Active = nullptr;
}

HeaderDecryptor* InstallHeaderDecryptor(HeaderDecryptor* Decryptor) {
  HeaderDecryptor* Previous = Active;
  Active = Decryptor;
  return Previous;
}

HeaderDecryptor* ActiveHeaderDecryptor() {
  return Active;
}
