// The destinations a script names: the Path command's folder, the remembered destination of
// SavePath, and the temporary folder of TempMode.
#include "base/format.h"
#include "base/globals.h"
#include "driver/script_commands.h"
#include "driver/shell_commands.h"
#include "fs/charset.h"

#include <cstring>

namespace {

constexpr const char* TEMP_FOLDER_PREFIX = "VokSFX";
// Names already taken are passed over; past this many the temporary folder is given up.
constexpr uint32_t MAX_TEMP_FOLDER_NUMBER = 100000;

} // namespace

bool ComputeScriptPath(const char* Value, PathBuffer& Result) {
  const char* Path = Value[0] == '"' ? Value + 1 : Value;
  if (std::strlen(Path) >= PATH_CAPACITY) return false;
  Result.Clear();
  if (const size_t Skip = CurrentFolderPrefixLength(Path); Skip != 0) {
    Result.Assign(Path + Skip);
  } else if (IsRootedScriptPath(Path)) {
    Result.Assign(Path);
  } else {
    GetProgramFilesFolder(Result);
    if (!Result.Empty()) AppendBackslash(Result);
    if (Result.Length() + std::strlen(Path) < PATH_CAPACITY - 1) Result.Append(Path);
  }
  char* LastQuote = FindLastCharDbcs(Result.Data(), '"');
  if (LastQuote != nullptr && LastQuote[1] == 0) *LastQuote = 0;
  return true;
}

void RegistryValueName(const char* Path, PathBuffer& Name) {
  Name.Assign(Path);
  for (char* P = Name.Data(); *P != 0; P = NextChar(P))
    if (*P == ':' || *P == '\\' || *P == '/') *P = '%';
}

void LoadSavedPath(PathBuffer& Path) {
  if (!Globals().SavePathEnabled) return;
  PathBuffer Name;
  RegistryValueName(Path, Name);
  PathBuffer Saved;
  if (ReadSavedPath(Name, Saved)) Path = Saved;
}

void StoreSavedPath(const char* Destination) {
  const RunGlobals& G = Globals();
  if (!G.SavePathEnabled || G.ScriptPath.Empty()) return;
  PathBuffer Name;
  RegistryValueName(G.ScriptPath, Name);
  (void)WriteSavedPath(Name, Destination);
}

bool CreateTempDestination(PathBuffer& Folder) {
  PathBuffer Temp;
  if (!GetTempFolder(Temp)) Temp.Clear();
  AppendBackslash(Temp);
  for (uint32_t N = 0; N < MAX_TEMP_FOLDER_NUMBER; N++) {
    const size_t Length = FormatText(Folder.Data(), PathBuffer::CAPACITY, "%s%s%u", Temp.Data(),
                                     TEMP_FOLDER_PREFIX, N);
    if (Length + 1 >= PathBuffer::CAPACITY) break;
    // Created here, exclusively: a name someone prepared (a folder, a link, a file) is never
    // taken, and nobody can put one in its place between the choice and the extraction.
    const PrivateFolderResult Result = CreatePrivateFolder(Folder);
    if (Result == PRIVATE_FOLDER_CREATED) {
      Globals().TempFolder = Folder;
      return true;
    }
    if (Result == PRIVATE_FOLDER_FAILED) break;
  }
  // No folder of our own: no name either, so that nothing is extracted into one that exists.
  Folder.Clear();
  return false;
}
