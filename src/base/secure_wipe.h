#pragma once
// Fills a buffer that held a password or a key with zeros, in a way the optimiser cannot
// remove even when the buffer is about to be freed or to go out of scope.

#include <cstddef>

void SecureWipe(void* Data, size_t Size);
