#pragma once
// Moving from one volume of a multi-volume archive to the next: the next volume's name, the
// question to the user when it is missing, the check of the part just read, and the reader
// positioned on the continuation.

#include "base/bounded_string.h"

class ArchiveReader;
class DataPipe;

// Closes the current volume and opens the next one: under its new-numbering or old-numbering
// name (the main header says which), else under the old-numbering name without asking, else
// under the name the user gives. Reads the next volume's first header (the continuation of a
// split entry, blocks in front of it passed over) and, for a file entry, moves to its data.
// With a Pipe the split entry's data goes on there: PackedLeft and ContinuesInNextVolume come
// from the new part's header, the packed CRC starts again, and the unpacked CRC and the cipher
// continue. False when the user cancelled: "The required volume is absent" is logged and the
// reader is the previous volume again, at its old position. A next volume that is not an
// archive ends the run (message 120, EXIT_FATAL). The command letter does not change how
// volumes are found.
[[nodiscard]] bool SwitchToNextVolume(ArchiveReader& Reader, DataPipe* Pipe, char CommandLetter);

// Asks the user for the volume Name (editable: the answer replaces it). False on Cancel, and
// at once when nobody can be asked.
using NextVolumeQuestion = bool (*)(PathBuffer& Name);

// Installs the question AskNextVolume asks (ui/ does this at start-up); null takes it away.
// Returns the previous one.
NextVolumeQuestion InstallNextVolumeQuestion(NextVolumeQuestion Question);

// The installed question; without one, the answer is Cancel.
[[nodiscard]] bool AskNextVolume(PathBuffer& Name);
