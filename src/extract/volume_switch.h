#pragma once
// Moving from one volume of a multi-volume archive to the next.

class ArchiveReader;
class DataPipe;

// Closes the current volume, opens the next one and reads its first file header into Reader.
// With a Pipe, the split entry's data area goes on there (PackedLeft and ContinuesInNextVolume
// come from the new header). False when the next volume cannot be had.
[[nodiscard]] bool SwitchToNextVolume(ArchiveReader& Reader, DataPipe* Pipe, char CommandLetter);
