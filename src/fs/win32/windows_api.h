#pragma once
// <windows.h> for sources that also use fs/charset.h: the Windows headers define OemToAnsi and
// AnsiToOem as macros for their own two-argument calls, which would rename ours wherever
// <windows.h> comes after fs/charset.h (as the include order puts it). Include this instead.

#include <windows.h>

#undef OemToAnsi
#undef AnsiToOem
