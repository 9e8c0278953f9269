/*
 * Fills the call table with the real Windows functions, in the field order of SystemCalls, and
 * makes it active.
 */
#include "fs/win32/system_calls.h"

const SystemCalls WIN32_SYSTEM_CALLS = {::CreateFileA,  ::CreateFileW,    ::ReadFile,
                                        ::WriteFile,    ::SetFilePointer, ::CloseHandle,
                                        ::SetEndOfFile, ::GetVersionExA};
const SystemCalls* ActiveSystemCalls = &WIN32_SYSTEM_CALLS;
