#pragma once
// The scan of the program's command line: the argument tail handed on to setup programs and
// the silent switch.

// Fills CommandTail from the first blank or slash after the program name (at most 1023
// characters), and sets SilentMode to 1 and SilentSwitch when "/s", "/S", or "-s", "-S" after
// a blank, stands outside double quotes followed by a blank or the end. A tail of nothing but
// blanks is emptied; a quoted program name that is never closed gives no tail and no switch.
void ScanCommandLine(const char* CommandLine);
