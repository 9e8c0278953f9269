#pragma once
// Security descriptors and alternate data streams of an extracted file, from the "ACL" and
// "STM" sub-blocks that follow its entry. Windows: applied on the NT line only; on the older
// consumer line both are read past. Linux: a descriptor is read past, and a stream becomes a
// "user." extended attribute of the file where the file system takes one (otherwise it is
// read past too).
//
// Each takes the reader positioned at the data area of the sub-block header it read last, and
// the narrow and wide names of the output (the wide name null when there is none).

#include "base/wide.h"

class ArchiveReader;

// Sets the descriptor in the sub-block's data on the file. A descriptor that is malformed or
// that the system refuses: message 996 (not shown) and EXIT_WARNING.
void ApplySecurity(ArchiveReader& Archive, const char* Name, const WideChar* NameW);

// Writes the sub-block's data as the stream its name gives. A stored name of any other form
// than ":name" (or ":name:$DATA") or a path that would be too long: EXIT_BAD_DATA, no message.
// A stream that cannot be created: "Cannot create %s" and EXIT_CREATE_FAILED. Either way the
// host file keeps its attributes and its three times.
void ApplyStream(ArchiveReader& Archive, const char* Name, const WideChar* NameW);

// Asks once per run for the privileges to set system access-control lists and foreign owners
// and notes in Globals() whether the first was granted.
void EnableSecurityPrivileges();
