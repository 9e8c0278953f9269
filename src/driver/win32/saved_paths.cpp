// Remembered destinations on Windows: string values of the current user's key
// "Software\Vexlor SFX", named after the script's own destination.
#include "driver/shell_commands.h"

#include <cstring>
#include <windows.h>

namespace {

constexpr const char* SAVED_PATHS_KEY = "Software\\Vexlor SFX";

} // namespace

bool ReadSavedPath(const char* ValueName, PathBuffer& Path) {
  HKEY Key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, SAVED_PATHS_KEY, 0, KEY_QUERY_VALUE, &Key) != ERROR_SUCCESS)
    return false;
  char Value[PATH_CAPACITY + 1];
  DWORD Size = DWORD(PATH_CAPACITY);
  DWORD Type = 0;
  const bool Read = RegQueryValueExA(Key, ValueName, nullptr, &Type, reinterpret_cast<BYTE*>(Value),
                                     &Size) == ERROR_SUCCESS &&
                    (Type == REG_SZ || Type == REG_EXPAND_SZ);
  RegCloseKey(Key);
  if (!Read) return false;
  // A stored value need not end in a terminator.
  Value[Size <= PATH_CAPACITY ? Size : PATH_CAPACITY] = 0;
  return Path.Assign(Value);
}

bool WriteSavedPath(const char* ValueName, const char* Path) {
  HKEY Key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, SAVED_PATHS_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_WRITE, nullptr, &Key, nullptr) != ERROR_SUCCESS)
    return false;
  const bool Written =
      RegSetValueExA(Key, ValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(Path),
                     DWORD(std::strlen(Path) + 1)) == ERROR_SUCCESS;
  RegCloseKey(Key);
  return Written;
}
