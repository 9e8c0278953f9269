#include "driver/run_flow.h"

#include "archive/archive_reader.h"
#include "base/crc32.h"
#include "base/globals.h"
#include "base/heap.h"
#include "driver/shell.h"
#include "driver/shell_commands.h"
#include "extract/comment.h"
#include "extract/extract_options.h"
#include "extract/extract_prompts.h"
#include "extract/extract_session.h"
#include "fs/charset.h"
#include "fs/path.h"

#include <cstring>
#include <memory>

namespace {

SfxScript TheScript;

constexpr const char* TEMP_FOLDER_PREFIX = "VokSFX";
constexpr size_t TEMP_FOLDER_PREFIX_LENGTH = 6;

bool AskScriptHeaderPassword(const char* ArchiveName, PasswordBuffer& Password) {
  return AskPassword(PASSWORD_FOR_HEADERS, ArchiveName, Password);
}

} // namespace

SfxScript& Script() {
  return TheScript;
}

void FreeScript(SfxScript& S) {
  FreeMemory(S.Text);
  S.Text = nullptr;
  S.Length = 0;
  Globals().ScriptPresent = false;
}

void ResetRunState() {
  (void)Crc32Table();
  Globals().ExitState.Code = EXIT_OK;
}

void ReadScript(const char* ModulePath, SfxScript& S) {
  ResetRunState();
  // Options of its own, not shared with any extraction run; a password typed for encrypted
  // headers lands in StoredPassword, which the extraction uses again.
  ArchiveOptions Options;
  Options.AskHeaderPassword = AskScriptHeaderPassword;
  ArchiveReader Reader(&Options);
  if (!Reader.OpenChecked(ModulePath, nullptr)) return;
  DynArray<uint8_t> Comment;
  if (LoadComment(Reader, Comment)) {
    S.Length = uint32_t(Comment.Size());
    // Without memory the length stays set and the text none: the passes then do nothing.
    S.Text = static_cast<char*>(AllocateMemory(Comment.Size() + 1));
    if (S.Text != nullptr) {
      std::memcpy(S.Text, Comment.Begin(), Comment.Size());
      S.Text[Comment.Size()] = 0;
    }
  }
  Globals().ScriptPresent = S.Length > 0;
}

void RunExtraction(const char* ModulePath) {
  // A code recorded while the script was read is forgotten.
  ResetRunState();
  auto Options = std::make_unique<ExtractOptions>();
  SetUpSfxOptions(*Options, ModulePath);
  auto Session = std::make_unique<ExtractSession>();
  Session->Run(*Options);
}

void RemoveTempFolder() {
  PathBuffer Current;
  if (!GetCurrentFolder(Current) || Globals().TempDeclined) return;
  // Only a folder of ours is ever removed.
  const char* Name = NamePart(Current.Data());
  if (CompareNoCaseN(Name, TEMP_FOLDER_PREFIX, TEMP_FOLDER_PREFIX_LENGTH) != 0) {
    // TempMode made its folder, but the run ended before extracting into it: it is empty.
    if (!Globals().TempFolder.Empty()) (void)RemoveEmptyFolder(Globals().TempFolder);
    return;
  }
  if (!SetCurrentFolder("..")) return;
  (void)DeleteFolderTree(Current);
}
