#include "base/secure_wipe.h"

void SecureWipe(void* Data, size_t Size) {
  volatile unsigned char* P = static_cast<volatile unsigned char*>(Data);
  while (Size-- != 0)
    *P++ = 0;
  // The barrier tells the compiler that the memory is read afterwards.
  __asm__ __volatile__("" : : "r"(Data) : "memory");
}
