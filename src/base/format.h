#pragma once
// A small printf-style formatter with the same results on every platform and no dependency
// on the C library's printf (which would pull a large runtime into the Windows stub).
// Supports %s %c %d %i %u %x %X %p %%, the flags '-' and '0', a width, a precision for %s
// (also '*'), and the length prefixes l, ll, z and I64. Writes at most Capacity bytes with the
// terminator and returns the length written, without the terminator.

#include <cstdarg>
#include <cstddef>

size_t FormatText(char* Out, size_t Capacity, const char* Format, ...)
    __attribute__((format(printf, 3, 4)));
size_t FormatTextV(char* Out, size_t Capacity, const char* Format, va_list Args);
