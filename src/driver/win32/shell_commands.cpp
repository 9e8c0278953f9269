// The script's system services on Windows: environment expansion, folders, programs and
// shell links. Saved paths and deletion are in saved_paths.cpp and tree_removal.cpp.
#include "driver/shell_commands.h"

#include "fs/charset.h"
#include "fs/path.h"

#include <windows.h>
// The shell headers need the types of windows.h.
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

namespace {

constexpr const char* CURRENT_VERSION_KEY = "Software\\Microsoft\\Windows\\CurrentVersion";
constexpr const char* PROGRAM_FILES_VALUE = "ProgramFilesDir";
constexpr DWORD IDLE_WAIT = 2000;
constexpr DWORD WAIT_STEP = 100;
// IPersistFile::Save takes a path of at most this many units.
constexpr int LINK_NAME_UNITS = 260;

// The desktop leaves the switch and shares the last return with any value outside the enumeration.
// That return names the desktop's real directory, since the shell's virtual desktop has no path to
// write to.
int CsidlOf(SpecialFolder Which) {
  switch (Which) {
  case SPECIAL_PROGRAMS:
    return CSIDL_PROGRAMS;
  case SPECIAL_START_MENU:
    return CSIDL_STARTMENU;
  case SPECIAL_STARTUP:
    return CSIDL_STARTUP;
  case SPECIAL_DESKTOP:
    break;
  }
  return CSIDL_DESKTOPDIRECTORY;
}

// Sets up the link object and saves it; the caller has initialized COM.
bool SaveShellLink(const char* Target, const char* Link, const char* Description,
                   const char* Arguments, const char* Icon) {
  IShellLinkA* ShellLink = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&ShellLink))))
    return false;
  // Results of the setters are not checked; only the creation of the object and the final save
  // decide what is returned.
  ShellLink->SetPath(Target);
  ShellLink->SetDescription(Description);
  if (Icon != nullptr) ShellLink->SetIconLocation(Icon, 0);
  if (Arguments != nullptr) ShellLink->SetArguments(Arguments);
  // The target's folder; a drive root keeps its backslash.
  PathBuffer WorkingFolder(Target);
  CutNamePart(WorkingFolder.Data());
  if (!WorkingFolder.Empty()) ShellLink->SetWorkingDirectory(WorkingFolder);
  bool Saved = false;
  IPersistFile* File = nullptr;
  // Saving goes through a second interface of the same object. It holds its own reference, so both
  // pointers are released.
  if (SUCCEEDED(ShellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&File)))) {
    WCHAR Name[LINK_NAME_UNITS];
    // The length -1 converts the terminator too, so a link name of more than 259 units gives 0 and
    // nothing is saved.
    if (MultiByteToWideChar(CP_ACP, 0, Link, -1, Name, LINK_NAME_UNITS) != 0)
      Saved = SUCCEEDED(File->Save(Name, TRUE));
    File->Release();
  }
  ShellLink->Release();
  return Saved;
}

} // namespace

bool ExpandEnvironment(const char* Text, char* Out, size_t Capacity) {
  const DWORD Needed = ExpandEnvironmentStringsA(Text, Out, DWORD(Capacity));
  // Needed counts the terminator: with a Capacity of 260, a result of 260 still fits and 261 is
  // refused. A Capacity of 0 always ends here, which keeps the index below valid.
  if (Needed == 0 || Needed > Capacity) return false;
  Out[Capacity - 1] = 0;
  return true;
}

// True for "\x", "\\server\x" and "C:x", false for "x\y". The test for an empty string keeps
// Path[1] from being read past the terminator.
bool IsRootedScriptPath(const char* Path) {
  return Path[0] == '\\' || (Path[0] != 0 && Path[1] == ':');
}

// ".\x" gives 2, while "..\x" and a lone "." give 0.
size_t CurrentFolderPrefixLength(const char* Path) {
  return Path[0] == '.' && Path[1] == '\\' ? 2 : 0;
}

void GetProgramFilesFolder(PathBuffer& Result) {
  Result.Clear();
  HKEY Key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, CURRENT_VERSION_KEY, 0, KEY_QUERY_VALUE, &Key) !=
      ERROR_SUCCESS)
    return;
  // In bytes: the room on the way in, the stored length on the way out. After a failed query or a
  // value that is no string it is set to 0, which puts the terminator first and leaves the result
  // empty.
  DWORD Size = DWORD(PathBuffer::CAPACITY);
  DWORD Type = 0;
  if (RegQueryValueExA(Key, PROGRAM_FILES_VALUE, nullptr, &Type,
                       reinterpret_cast<BYTE*>(Result.Data()), &Size) != ERROR_SUCCESS ||
      (Type != REG_SZ && Type != REG_EXPAND_SZ))
    Size = 0;
  // A stored value need not end in a terminator.
  Result.Data()[Size < PathBuffer::CAPACITY ? Size : PathBuffer::CAPACITY - 1] = 0;
  RegCloseKey(Key);
}

bool GetTempFolder(PathBuffer& Result) {
  const DWORD Length = GetTempPathA(DWORD(PathBuffer::CAPACITY), Result.Data());
  // When the buffer is too small, the call returns the size it needs, so a length at or above the
  // capacity means that no path was written.
  if (Length != 0 && Length < PathBuffer::CAPACITY) return true;
  Result.Clear();
  return false;
}

bool GetSpecialFolderPath(SpecialFolder Which, PathBuffer& Path) {
  Path.Clear();
  IMalloc* Allocator = nullptr;
  if (FAILED(SHGetMalloc(&Allocator))) return false;
  LPITEMIDLIST List = nullptr;
  bool Found = false;
  if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CsidlOf(Which), &List))) {
    // The shell writes at most MAX_PATH characters, well within the buffer.
    Found = SHGetPathFromIDListA(List, Path.Data()) != FALSE;
    // The shell allocated the list, so it has to go back through the shell's allocator, before
    // that is released.
    Allocator->Free(List);
  }
  Allocator->Release();
  if (!Found) Path.Clear();
  return Found;
}

// Only the last folder of Path is created; a missing parent gives PRIVATE_FOLDER_FAILED. Without a
// security descriptor the new folder inherits its parent's access rules.
PrivateFolderResult CreatePrivateFolder(const char* Path) {
  if (CreateDirectoryA(Path, nullptr)) return PRIVATE_FOLDER_CREATED;
  const DWORD Error = GetLastError();
  return Error == ERROR_ALREADY_EXISTS || Error == ERROR_FILE_EXISTS ? PRIVATE_FOLDER_EXISTS
                                                                     : PRIVATE_FOLDER_FAILED;
}

bool RemoveEmptyFolder(const char* Path) {
  return RemoveDirectoryA(Path) != FALSE;
}

bool StartProgram(const char* File, const char* Parameters, const char* Verb, bool ShowErrors,
                  StartedProgram& Started) {
  // Reset first, so that after a failed start Process is 0 and both waiting and closing do
  // nothing.
  Started = StartedProgram();
  SHELLEXECUTEINFOA Info = {};
  Info.cbSize = sizeof Info;
  // SEE_MASK_NOCLOSEPROCESS makes the call hand over the process handle, which the caller then
  // owns and gives back with CloseProgram.
  Info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_CONNECTNETDRV | SEE_MASK_FLAG_DDEWAIT |
               (ShowErrors ? 0 : SEE_MASK_FLAG_NO_UI);
  Info.lpVerb = Verb;
  Info.lpFile = File;
  Info.lpParameters = Parameters;
  Info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExA(&Info)) return false;
  Started.Process = reinterpret_cast<intptr_t>(Info.hProcess);
  const char* Extension = ExtensionOf(File);
  // Judged by the name alone: "setup.bat" is run by the system but leaves IsProgram false.
  Started.IsProgram = Extension != nullptr && CompareNoCase(Extension, ".exe") == 0;
  return true;
}

void WaitForProgram(const StartedProgram& Started) {
  const HANDLE Process = reinterpret_cast<HANDLE>(Started.Process);
  if (Process == nullptr) return;
  WaitForInputIdle(Process, IDLE_WAIT);
  // Only a timeout continues the loop, so a failed wait ends it just as the program's exit does. A
  // program that ends 250 ms after the idle wait is noticed in the third step, with two peeks done
  // by then.
  while (WaitForSingleObject(Process, WAIT_STEP) == WAIT_TIMEOUT) {
    MSG Message;
    PeekMessageA(&Message, nullptr, 0, 0, PM_REMOVE);
  }
}

void CloseProgram(StartedProgram& Started) {
  if (Started.Process != 0) CloseHandle(reinterpret_cast<HANDLE>(Started.Process));
  // Clearing the handle makes a second call harmless.
  Started.Process = 0;
}

void SleepMilliseconds(uint32_t Milliseconds) {
  Sleep(Milliseconds);
}

bool CreateShortcut(const char* Target, const char* Link, const char* Description,
                    const char* Arguments, const char* Icon) {
  // If the thread already runs COM in another mode, this fails but COM is still usable, so the
  // link is tried anyway. Only a successful call, including one that finds COM already
  // initialized, is balanced by CoUninitialize, after SaveShellLink has released its interfaces.
  const HRESULT Initialized = CoInitialize(nullptr);
  const bool Saved = SaveShellLink(Target, Link, Description, Arguments, Icon);
  if (SUCCEEDED(Initialized)) CoUninitialize();
  return Saved;
}

void NotifyFolderChanged(const char* Changed) {
  SHChangeNotify(SHCNE_UPDATEDIR, SHCNF_PATHA, Changed, nullptr);
}
