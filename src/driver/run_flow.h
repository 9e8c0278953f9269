#pragma once
// The run flow between the start dialog and the extraction: reading the script from the
// program's own file, one extraction run over it, and the removal of a temporary destination.

#include <cstdint>

// The archive comment, read once when the start dialog initializes and kept for the whole run.
struct SfxScript {
  char* Text = nullptr; // zero-terminated; null when there is none or it could not be copied
  uint32_t Length = 0;  // 0: there is no script
};
SfxScript& Script();
// Frees the script text (the end of the run, and tests).
void FreeScript(SfxScript& S);

// Builds the CRC-32 table and forgets any exit code recorded so far.
void ResetRunState();

// Reads the archive comment of ModulePath into S. When the file is not an archive the reader
// has already reported why, and there is no script.
void ReadScript(const char* ModulePath, SfxScript& S);

// Extracts the archive joined to ModulePath into the current folder.
void RunExtraction(const char* ModulePath);

// Removes the temporary destination: the current folder, when its last component begins with
// "VokSFX" and the user did not decline the temporary folder. Leaves its parent current.
void RemoveTempFolder();
