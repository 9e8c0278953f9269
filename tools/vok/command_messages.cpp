// `vok messages --template`, and the translation block of `vok sfx --messages`.

#include "base/bounded_string.h"
#include "commands.h"
#include "console.h"
#include "fs/file.h"
#include "options.h"
#include "pack/message_block.h"
#include "translation_block.h"
#include "ui/dialog_catalogue.h"
#include "ui/string_table.h"

#include <cstdio>

namespace {

// Returns the bytes as they are, without looking at their encoding. An empty wide name is passed
// on as null, so that Open gets the narrow name alone.
bool ReadTextFile(const Argument& Name, std::string& Bytes) {
  FileObject File;
  WidePathBuffer Wide(Name.Wide.c_str());
  if (!File.Open(Name.Narrow.c_str(), Name.Wide.empty() ? nullptr : Wide.Data())) return false;
  File.ReportErrors = false;
  char Buffer[65536];
  for (;;) {
    const int32_t Got = File.Read(Buffer, int32_t(sizeof Buffer));
    if (Got < 0) return false;
    if (Got == 0) return true;
    Bytes.append(Buffer, size_t(Got));
  }
}

// A PE program starts with the MS-DOS header's "MZ".
bool IsWindowsProgram(const std::string& Stub) {
  // The length is tested first so that a very short stub is not indexed past its end; such a stub
  // counts as not being a Windows program.
  return Stub.size() >= 2 && Stub[0] == 'M' && Stub[1] == 'Z';
}

// Every text of the string table and every dialog caption and control text.
std::vector<TranslatableText> TranslatableTexts() {
  // String table entries are identified by message number and dialog texts by their dialog; the
  // Dialog flag tells the two kinds apart.
  std::vector<TranslatableText> Texts;
  for (const TableString& S : TableStrings()) {
    TranslatableText T;
    T.MessageId = uint32_t(S.Id);
    T.Text = S.Text;
    Texts.push_back(T);
  }
  for (const DialogText& D : DialogTexts()) {
    TranslatableText T;
    T.Dialog = true;
    T.Extra = D.Dialog;
    T.Text = D.Text;
    Texts.push_back(T);
  }
  return Texts;
}

} // namespace

// Either returns a block that was built and fits the given stub, or ends the run with a message
// naming the translation file.
std::string TranslationBlock(const Argument& File, const std::string& Stub) {
  const std::string& Shown = File.Narrow;
  std::string Text;
  if (!ReadTextFile(File, Text)) Fail(EXIT_OPEN_FAILED, "cannot read the translation " + Shown);
  const MessageTarget Target =
      IsWindowsProgram(Stub) ? MessageTarget::WINDOWS : MessageTarget::LINUX;
  std::string Block, Error;
  // The order matters: the placement check needs the size of the finished block, and it is skipped
  // when building fails, so Error keeps the first reason.
  if (!BuildMessageBlock(Text, Target, TranslatableTexts(), Block, Error) ||
      !CheckMessageBlockPlacement(Stub, Block.size(), Error))
    Fail(EXIT_FATAL, "translation " + Shown + ": " + Error);
  return Block;
}

int CommandMessages(const std::vector<Argument>& List) {
  ArgReader Args("messages", List);
  bool Template = false;
  while (Args.More()) {
    if (!Args.AtOption()) Args.Error("unexpected argument " + Args.Take().Narrow);
    const std::string Name = Args.OptionName();
    if (Name == "--help" || Name == "-h") return PrintHelp("messages") ? 0 : 2;
    if (Name != "--template") Args.Error("unknown option " + Name);
    Template = true;
  }
  if (!Template) Args.Error("missing --template");
  const std::string Text = MakeMessageTemplate(TranslatableTexts());
  // Output to stdout is buffered, so a full disk or closed pipe may show up only at the flush;
  // both results are tested before success is returned.
  if (std::fwrite(Text.data(), 1, Text.size(), stdout) != Text.size() || std::fflush(stdout) != 0)
    Fail(EXIT_WRITE_FAILED, "cannot write the template");
  return EXIT_OK;
}
