#include "driver/script_phase.h"

#include "driver/script_commands.h"
#include "driver/script_reader.h"

#include <memory>

void RunScriptPass(DialogHost* Window, const char* ScriptText, ScriptPhase Phase) {
  if (ScriptText == nullptr) return;
  // About 28 KB of line buffers: kept off the stack of the dialog procedure that calls this.
  const std::unique_ptr<ScriptLine> Line(new ScriptLine);
  const char* Pos = ScriptText;
  while (const char* Next = ReadScriptLine(Pos, Line->Key.Data(), Line->Value.Data(),
                                           SCRIPT_LINE_CAPACITY, nullptr, &Line->HasValue)) {
    SplitScriptFields(*Line);
    // The pass goes on right after the line, also after a Text or License line: the lines of
    // its block are read as command lines too, and act when they have the form of one.
    const ScriptKeyword Keyword = FindScriptKeyword(Line->Key);
    if (Keyword != KEYWORD_NONE) ExecuteScriptCommand(Window, Phase, *Line, Keyword, Next);
    Pos = Next;
  }
}
