// The dispatch of script lines to their commands, and the commands that only change settings
// and texts: Silent, Overwrite, Text, Title, License, TempMode, Path, SavePath.
#include "driver/script_commands.h"

#include "base/globals.h"
#include "base/heap.h"
#include "base/report.h"
#include "base/report_sink.h"
#include "driver/shell_commands.h"
#include "fs/charset.h"
#include "fs/path.h"
#include "ui/dialog_host.h"

#include <cstring>

namespace {

// The "<br>" that joins two texts and the terminator.
constexpr size_t INFO_TEXT_SLACK = 5;

// Just the first character counts: "0" gives 0, "12" gives 1, and an empty value or a word gives
// 2.
void SetSilentMode(const char* Value) {
  RunGlobals& G = Globals();
  // A hidden run stays hidden.
  if (G.SilentMode == 1) return;
  G.SilentMode = Value[0] >= '0' && Value[0] <= '9' ? Value[0] - '0' : 2;
}

void SetOverwriteMode(const char* Value) {
  RunGlobals& G = Globals();
  switch (Value[0]) {
  // An empty value means the same as "1". The two flags are never both set here, and an unknown
  // value leaves them as they were.
  case 0:
  case '1':
    G.YesToAll = true;
    G.NoToAll = false;
    break;
  case '0':
    G.YesToAll = false;
    G.NoToAll = false;
    break;
  case '2':
    G.YesToAll = false;
    G.NoToAll = true;
    break;
  default:
    break;
  }
}

// Appends to the text gathered so far: "abc" and then "de" make "abc<br>de". That takes 3 + 2 + 5
// = 10 bytes, exactly the size asked for. The first text gets no "<br>" in front.
void AddInfoText(const char* Text) {
  RunGlobals& G = Globals();
  size_t Length = G.InfoText != nullptr ? std::strlen(G.InfoText) : 0;
  const size_t Added = std::strlen(Text);
  char* Grown = static_cast<char*>(ReallocateMemory(G.InfoText, Length + Added + INFO_TEXT_SLACK));
  if (Grown == nullptr) ReportMemoryError();
  G.InfoText = Grown;
  if (Length > 0) {
    std::memcpy(Grown + Length, "<br>", 4);
    Length += 4;
  }
  // The extra byte is the terminator of Text.
  std::memcpy(Grown + Length, Text, Added + 1);
}

// The text is either the value on the line itself or the block that follows the line.
void RunText(const ScriptLine& Line, const char* After) {
  if (Line.HasValue) {
    AddInfoText(Line.Value);
    return;
  }
  // The block belongs to this function; AddInfoText copies it, so it can be freed right after.
  char* Block = ReadTextBlock(After);
  AddInfoText(Block);
  FreeMemory(Block);
}

void RunLicense(DialogHost* Window, const ScriptLine& Line, const char* After) {
  RunGlobals& G = Globals();
  if (!Line.Value.Empty() && Window != nullptr) Window->SetCaption(Line.Value);
  // A later License line replaces the text of an earlier one, while Text lines add up.
  FreeMemory(G.LicenseText);
  G.LicenseText = ReadTextBlock(After);
}

void RunPath(DialogHost* Window, const char* Value) {
  PathBuffer Destination;
  if (!ComputeScriptPath(Value, Destination)) return;
  RunGlobals& G = Globals();
  // Kept before LoadSavedPath works on Destination, so that ScriptPath remains the path computed
  // from the script. The field shows Destination, and the list offers both when they differ.
  G.ScriptPath = Destination;
  LoadSavedPath(Destination);
  if (Window == nullptr) return;
  Window->SetItemText(ITEM_DESTINATION, Destination);
  Window->AddItemListEntry(ITEM_DESTINATION, G.ScriptPath);
  if (std::strcmp(Destination, G.ScriptPath) != 0)
    Window->AddItemListEntry(ITEM_DESTINATION, Destination);
}

void RunTempModeChoice(DialogHost* Window, const ScriptLine& Line) {
  RunGlobals& G = Globals();
  // A second TempMode line replaces the folder of the first, which is still empty.
  if (!G.TempFolder.Empty()) {
    (void)RemoveEmptyFolder(G.TempFolder);
    // Cleared as well, or RemoveTempFolder could later try to remove the same folder again.
    G.TempFolder.Clear();
  }
  PathBuffer Folder;
  (void)CreateTempDestination(Folder);
  if (Window != nullptr) Window->SetItemText(ITEM_DESTINATION, Folder);
  // Without a question, or with the silent switch, the temporary folder is taken as agreed.
  if (Line.Value.Empty() || G.SilentSwitch) return;

  ScriptString Question;
  ScriptString Title;
  ParseTempModeQuestion(Line, Question, Title);
  const int Answer =
      ActiveReportSink().ShowMessageBox(Question, Title, BOX_ICON_QUESTION | BOX_YES_NO);
  // Any answer but Yes, a closed box included, cancels the run.
  if (Answer == BOX_RESULT_YES) return;
  G.TempDeclined = true;
  G.RunState = RUN_CANCELLED;
  // Nothing was extracted into it, and the end of the run leaves a declined folder alone.
  if (!G.TempFolder.Empty()) {
    (void)RemoveEmptyFolder(G.TempFolder);
    G.TempFolder.Clear();
  }
  if (Window != nullptr) Window->EndDialog(1);
}

} // namespace

// A script line can come by in several phases, and most keywords act in just one of them, so that
// a text is not added or a program started twice. Silent and Overwrite do not look at the phase.
// After is the script text behind the line, where Text and License find their blocks.
void ExecuteScriptCommand(DialogHost* Window, ScriptPhase Phase, const ScriptLine& Line,
                          ScriptKeyword Keyword, const char* After) {
  RunGlobals& G = Globals();
  switch (Keyword) {
  case KEYWORD_SILENT:
    SetSilentMode(Line.Value);
    break;
  case KEYWORD_OVERWRITE:
    SetOverwriteMode(Line.Value);
    break;
  case KEYWORD_TEXT:
    if (Phase == PHASE_DIALOG_INIT) RunText(Line, After);
    break;
  case KEYWORD_TITLE:
    if (Phase == PHASE_DIALOG_INIT && Window != nullptr) Window->SetCaption(Line.Value);
    break;
  case KEYWORD_PATH:
    if (Phase == PHASE_DIALOG_INIT) RunPath(Window, Line.Value);
    break;
  case KEYWORD_LICENSE:
    if (Phase == PHASE_LICENSE_DIALOG) RunLicense(Window, Line, After);
    break;
  case KEYWORD_TEMP_MODE:
    // The settings phase just marks the mode, and raises a silent mode of 0 to 2 while leaving any
    // other as it is. The folder is made, and the question asked, in the later phase.
    if (Phase == PHASE_SETTINGS) {
      if (G.SilentMode == 0) G.SilentMode = 2;
      G.TempModeActive = true;
    } else if (Phase == PHASE_AFTER_LICENSE) {
      RunTempModeChoice(Window, Line);
    }
    break;
  case KEYWORD_SAVE_PATH:
    if (Phase == PHASE_SETTINGS) G.SavePathEnabled = true;
    break;
  case KEYWORD_SETUP:
    if (Phase == PHASE_AFTER_CLOSE) RunProgram(Line.Value, false, Window);
    break;
  case KEYWORD_PRESETUP:
    if (Phase == PHASE_PRESETUP) RunProgram(Line.Value, true, Window);
    break;
  case KEYWORD_DELETE:
    if (Phase == PHASE_BEFORE_EXTRACT) DeleteMatching(Line.Value);
    break;
  case KEYWORD_SHORTCUT:
    if (Phase == PHASE_AFTER_EXTRACT) CreateScriptShortcut(Line);
    break;
  case KEYWORD_EXT_SIGN:
  case KEYWORD_NONE:
    break;
  }
}

void AppendBackslash(PathBuffer& Path) {
  // An empty path has no last character to look at and gets a backslash too. LastCharPos goes by
  // characters, since the last byte alone may be half of a double-byte one.
  if (Path.Empty() || *LastCharPos(Path) != '\\') (void)Path.Append('\\');
}

void UnescapePrompt(char* Text) {
  char* Out = Text;
  const char* P = Text;
  while (*P != 0) {
    if (P[0] == '\\' && (P[1] == 'n' || P[1] == '\\')) {
      *Out++ = P[1] == 'n' ? '\n' : '\\';
      P += 2;
      continue;
    }
    // Whole characters: a trail byte is never taken for a backslash.
    const char* Next = NextChar(P);
    while (P < Next)
      *Out++ = *P++;
  }
  *Out = 0;
}

void ParseTempModeQuestion(const ScriptLine& Line, ScriptString& Question, ScriptString& Title) {
  Question.Clear();
  Title.Clear();
  const char* Value = Line.Value;
  // Without a comma, "Go on?@Setup" gives the question "Go on?" and the title "Setup". With a
  // comma, "@" is ordinary text and the fields of the line are used.
  if (FindCharDbcs(Value, ',') == nullptr) {
    if (const char* At = FindCharDbcs(Value, '@'); At != nullptr) {
      Title.Assign(At + 1);
      Question.Assign(Value);
      Question.Truncate(size_t(At - Value));
    }
  }
  // An "@" with nothing behind it leads here too, and the fields then replace the question set
  // above.
  if (Title.Empty()) {
    Question = Line.Fields[0];
    Title = Line.Fields[1];
  }
  // Escapes are resolved in the question alone, and before the cut, so that the limit counts the
  // resulting text.
  UnescapePrompt(Question.Data());
  Question.Truncate(2048);
}
