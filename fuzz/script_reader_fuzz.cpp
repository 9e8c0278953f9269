// The script reader on an arbitrary archive comment, the way a script pass reads it: every
// line split into key, expanded value and fields, its keyword looked up, and the text block
// read after a Text line without a value and after every License line. The commands themselves
// are not run (they start programs and delete files).
#include "base/heap.h"
#include "driver/script_reader.h"
#include "fuzz_support.h"

#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  BeginFuzzInput();
  // The comment as the driver holds it: terminated, in a block of its exact size.
  const std::unique_ptr<char[]> Script(new char[Size + 1]);
  if (Size != 0) std::memcpy(Script.get(), Data, Size);
  Script[Size] = 0;

  const auto Line = std::make_unique<ScriptLine>();
  const char* Pos = Script.get();
  while (const char* Next = ReadScriptLine(Pos, Line->Key.Data(), Line->Value.Data(),
                                           SCRIPT_LINE_CAPACITY, nullptr, &Line->HasValue)) {
    SplitScriptFields(*Line);
    const ScriptKeyword Keyword = FindScriptKeyword(Line->Key);
    if ((Keyword == KEYWORD_TEXT && !Line->HasValue) || Keyword == KEYWORD_LICENSE)
      FreeMemory(ReadTextBlock(Next));
    FuzzCheck(Next > Pos || *Pos == 0, "a script line did not move forward");
    Pos = Next;
  }
  return 0;
}
