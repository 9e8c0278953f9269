#pragma once
// One reason per failure site of the archive reader. Internal: for tests, fuzzing and debug
// logs; what the user sees goes through the reporters.

#include <cstdint>

enum class ReaderFault : uint8_t {
  NONE,
  SHORT_FILE,         // fewer than 7 bytes at the start
  NO_SIGNATURE,       // no signature within the search window
  MAIN_UNREADABLE,    // the main header could not be read
  MAIN_CHECK,         // the main header failed its check (message 124)
  ENCRYPTION_VERSION, // encryption version above the supported one
  SALT_MISSING,       // an encrypted header's salt is cut off
  END_OF_FILE,        // no header bytes at the position
  PAST_END_OF_FILE,   // the header lies beyond the end of the file (message 103)
  HEADER_SIZE,        // HeaderSize below 7 (message 104 with "???")
  NOT_FORWARD,        // the next block would not lie beyond this one (message 104 with "???")
  ENTRY_CHECK,        // a file or sub-block header failed its check (header still returned)
  ENCRYPTED_CHECK,    // an encrypted header failed its check (message 112, file closed)
};
