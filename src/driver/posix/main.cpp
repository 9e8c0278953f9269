// The Linux stub's entry point. The run flow scans a command line the way the Windows stub
// gets one from the system, so the arguments are joined into one: the program name in double
// quotes, then each argument after a blank, in double quotes when it holds a blank.
#include "base/dyn_array.h"
#include "driver/sfx_main.h"

#include <cstring>

namespace {

void AppendText(DynArray<char>& Line, const char* Text) {
  Line.Append(Text, std::strlen(Text));
}

void AppendQuoted(DynArray<char>& Line, const char* Text) {
  Line.Push('"');
  AppendText(Line, Text);
  Line.Push('"');
}

} // namespace

int main(int Argc, char** Argv) {
  DynArray<char> Line;
  AppendQuoted(Line, Argc > 0 ? Argv[0] : "voksfx");
  for (int I = 1; I < Argc; I++) {
    Line.Push(' ');
    if (Argv[I][0] == 0 || std::strchr(Argv[I], ' ') != nullptr)
      AppendQuoted(Line, Argv[I]);
    else
      AppendText(Line, Argv[I]);
  }
  Line.Push(0);
  SfxMain(Line.Begin());
}
