// The PPM layer's side of the Unpacker: PPM block headers and the PPM step of the main loop.
//
// This build has no PPM layer: a PPM block header ends the entry.

#include "unpack/unpacker.h"

bool Unpacker::StartPpmBlock() { return Fail(UNPACK_END_PPM); }

bool Unpacker::DecodePpmStep() { return Fail(UNPACK_END_PPM); }
