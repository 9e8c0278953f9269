/*
 * Queries CPUID on first use and keeps two records, what the processor has and what callers may
 * use, so switching acceleration back on needs no new detection.
 */
#include "crypt/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

bool Detected = false;
CryptCpuFeatures Present;
CryptCpuFeatures Active;

void Detect() {
#if defined(__i386__) || defined(__x86_64__)
  unsigned A = 0, B = 0, C = 0, D = 0;
  if (__get_cpuid(1, &A, &B, &C, &D) != 0) {
    const bool HasSse41 = (C & (1u << 19)) != 0;
    Present.HasAesNi = HasSse41 && (C & (1u << 25)) != 0;
    unsigned A7 = 0, B7 = 0, C7 = 0, D7 = 0;
    if (__get_cpuid_count(7, 0, &A7, &B7, &C7, &D7) != 0)
      Present.HasSha1Ni = HasSse41 && (B7 & (1u << 29)) != 0;
  }
#endif
  Active = Present;
  Detected = true;
}

} // namespace

const CryptCpuFeatures& CryptFeatures() {
  if (!Detected) Detect();
  return Active;
}

void AllowCryptAcceleration(bool Allowed) {
  // Detecting first matters: otherwise the first CryptFeatures() call would run Detect() and
  // overwrite the choice made here.
  if (!Detected) Detect();
  Active = Allowed ? Present : CryptCpuFeatures();
}
