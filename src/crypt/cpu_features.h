#pragma once
// Which instruction-set extensions the processor offers to the cipher and the hash. Detected
// once, at first use; every fast path gives exactly the results of its portable twin.

struct CryptCpuFeatures {
  bool HasAesNi = false;  // AES-NI with SSE4.1
  bool HasSha1Ni = false; // the SHA extensions with SSE4.1
};

// The extensions this process may use: what the processor has, unless acceleration has been
// switched off.
const CryptCpuFeatures& CryptFeatures();

// Switches the fast paths off (false) or back on, for comparisons in tests and benchmarks.
void AllowCryptAcceleration(bool Allowed);
