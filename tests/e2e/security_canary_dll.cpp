// A library that only reports being loaded: DllMain writes "<its file name>.marker" into the
// folder named by VEXLOR_CANARY_DIR (or its own folder), holding "static" (loaded with the
// program, as an import) or "dynamic" (loaded later, by LoadLibrary), and the program's path.
// Copies of it under the names of system libraries lie beside the stub in the library-planting
// test: any marker means a library was taken from the stub's folder.
#include <windows.h>

namespace {

// The part after the last backslash.
const char* NamePart(const char* Path) {
  const char* Name = Path;
  for (const char* P = Path; *P != 0; P++)
    if (*P == '\\' || *P == '/') Name = P + 1;
  return Name;
}

void WriteMarker(HINSTANCE Self, bool Static) {
  char Module[MAX_PATH] = {};
  if (GetModuleFileNameA(Self, Module, MAX_PATH) == 0) return;
  char Folder[MAX_PATH] = {};
  const DWORD Length = GetEnvironmentVariableA("VEXLOR_CANARY_DIR", Folder, MAX_PATH);
  if (Length == 0 || Length >= MAX_PATH) {
    lstrcpynA(Folder, Module, MAX_PATH);
    *const_cast<char*>(NamePart(Folder)) = 0;
  } else {
    lstrcatA(Folder, "\\");
  }
  char Marker[MAX_PATH] = {};
  if (lstrlenA(Folder) + lstrlenA(NamePart(Module)) + 8 >= MAX_PATH) return;
  lstrcpyA(Marker, Folder);
  lstrcatA(Marker, NamePart(Module));
  lstrcatA(Marker, ".marker");
  const HANDLE File =
      CreateFileA(Marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (File == INVALID_HANDLE_VALUE) return;
  char Line[MAX_PATH + 16] = {};
  lstrcpyA(Line, Static ? "static " : "dynamic ");
  const int Start = lstrlenA(Line);
  const DWORD ProgramLength = GetModuleFileNameA(nullptr, Line + Start, MAX_PATH);
  DWORD Written = 0;
  WriteFile(File, Line, DWORD(Start) + ProgramLength, &Written, nullptr);
  CloseHandle(File);
}

} // namespace

// The last argument is not null for a library loaded with the program, null for LoadLibrary.
extern "C" BOOL WINAPI DllMain(HINSTANCE Self, DWORD Reason, LPVOID Reserved) {
  if (Reason == DLL_PROCESS_ATTACH) WriteMarker(Self, Reserved != nullptr);
  return TRUE;
}
