// Shortcut: a link to an extracted program in one of the shell's special folders.
#include "driver/script_commands.h"
#include "driver/shell_commands.h"
#include "fs/charset.h"
#include "fs/file_attributes.h"
#include "fs/folders.h"
#include "fs/path.h"

#include <cstring>

namespace {

// Indexes into ScriptLine::Fields, so the values follow the order in which a script writes the
// fields and stay below SCRIPT_FIELD_COUNT.
enum ShortcutField : int {
  FIELD_TYPE = 0,
  FIELD_TARGET = 1,
  FIELD_FOLDER = 2,
  FIELD_DESCRIPTION = 3,
  FIELD_NAME = 4,
  FIELD_ICON = 5,
};

// Only the first character counts, in either case; an empty type falls through to the desktop.
SpecialFolder FolderOfType(const char* Type) {
  switch (UpperOemChar(uint8_t(Type[0]))) {
  case 'P':
    return SPECIAL_PROGRAMS;
  case 'S':
    return SPECIAL_START_MENU;
  case 'T':
    return SPECIAL_STARTUP;
  default:
    return SPECIAL_DESKTOP;
  }
}

// Whether the first Length bytes of Text name something that exists.
[[nodiscard]] bool PrefixExists(const char* Text, size_t Length) {
  // Length 0 is refused, so a blank or slash at the very start of a field never splits it.
  if (Length == 0 || Length >= PATH_CAPACITY) return false;
  PathBuffer Prefix(Text);
  Prefix.Truncate(Length);
  return PathExists(Prefix, nullptr);
}

} // namespace

void SplitShortcutTarget(const char* Field, PathBuffer& Target, ScriptString& Arguments) {
  Target.Clear();
  Arguments.Clear();
  if (Field[0] == '"') {
    const char* Start = Field + 1;
    // The search begins one character further on, so a quote directly after the opening one does
    // not close the target.
    const char* Close = FindCharDbcs(*Start != 0 ? NextChar(Start) : Start, '"');
    Target.Assign(Start);
    if (Close != nullptr) {
      Target.Truncate(size_t(Close - Start));
      Arguments.Assign(Close + 1);
    }
    return;
  }
  if (PathExists(Field, nullptr)) {
    Target.Assign(Field);
    return;
  }
  // The last blank or slash after which the text names something that exists.
  const char* Split = nullptr;
  // A later match replaces an earlier one: in "app.exe one two" the split stays after "app.exe"
  // unless "app.exe one" exists too.
  for (const char* P = Field; *P != 0; P = NextChar(P))
    if ((*P == ' ' || *P == '/') && PrefixExists(Field, size_t(P - Field))) Split = P;
  Target.Assign(Field);
  if (Split == nullptr) return;
  Target.Truncate(size_t(Split - Field));
  // The slash belongs to the arguments: "app.exe/s" gives "app.exe" and "/s", whereas separating
  // blanks are dropped.
  if (*Split == '/') {
    Arguments.Assign(Split);
    return;
  }
  const char* Rest = Split + 1;
  while (*Rest == ' ')
    Rest++;
  Arguments.Assign(Rest);
}

void CreateScriptShortcut(const ScriptLine& Line) {
  const ScriptString* Fields = Line.Fields;
  PathBuffer Target;
  ScriptString Arguments;
  SplitShortcutTarget(Fields[FIELD_TARGET], Target, Arguments);
  if (Target.Empty()) return;
  PathBuffer FullTarget;
  GetFullPath(Target, FullTarget.Data());

  // Without the special folder the link would land in the root of the drive: no shortcut.
  PathBuffer Link;
  if (!GetSpecialFolderPath(FolderOfType(Fields[FIELD_TYPE]), Link) || Link.Empty()) return;
  AppendBackslash(Link);
  if (!Fields[FIELD_FOLDER].Empty()) {
    if (!Link.Append(Fields[FIELD_FOLDER])) return;
    AppendBackslash(Link);
  }
  // Copied before the name is appended, because the notification at the end needs the folder
  // alone.
  const PathBuffer LinkFolder(Link);
  const char* Name = Fields[FIELD_NAME].Empty() ? Fields[FIELD_TARGET] : Fields[FIELD_NAME];
  if (!Link.Append(NamePart(Name))) return;
  const char* Extension = ExtensionOf(Link);
  // Any other extension is kept and extended: "app.exe" becomes "app.exe.lnk", while "Tool.LNK"
  // stays as it is.
  if ((Extension == nullptr || CompareNoCase(Extension, ".lnk") != 0) && !Link.Append(".lnk"))
    return;

  // The folder field may name folders that do not exist yet, so this comes before the link is
  // created.
  CreateFolderPath(Link, nullptr, true);
  (void)CreateShortcut(FullTarget, Link, Fields[FIELD_DESCRIPTION],
                       Arguments.Empty() ? nullptr : Arguments.Data(),
                       Fields[FIELD_ICON].Empty() ? nullptr : Fields[FIELD_ICON].Data());
  NotifyFolderChanged(LinkFolder);
}
