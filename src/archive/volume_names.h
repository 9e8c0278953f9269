#pragma once
// The names of the volumes of a multi-volume archive. With the new numbering the number sits
// in the name before the extension (name.part1.vok, name.part2.vok, ...); with the old one it
// is the extension (name.vok, name.v00, name.v01, ...). A first volume that is a program
// (.exe, .sfx) is followed by .vok volumes.

#include "base/bounded_string.h"

#include <cstddef>

// Changes Name, the current volume's name, into the next volume's name. A name that would
// grow past the buffer loses its last character; an old-numbering name whose new extension
// does not fit is left as it is.
void NextVolumeFileName(PathBuffer& Name, bool OldNumbering);

// The index of the last digit of the volume number in Name: the last digit of the name, or,
// in a name like name.part5of9.vok, the end of the first number of the run before it. 0 when
// the name has no digit.
[[nodiscard]] size_t VolumeNumberPos(const char* Name);
