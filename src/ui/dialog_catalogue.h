#pragma once
// Every dialog caption and control text that the program shows, with the template name of its
// dialog: the texts a translator translates (the terminal's own prompts count as the dialog
// "CONSOLE"). The archiver prints them, with the string table, as the translation template.

#include <span>

struct DialogText {
  const char* Dialog;
  const char* Text;
};

[[nodiscard]] std::span<const DialogText> DialogTexts();
