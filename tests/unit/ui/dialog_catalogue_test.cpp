/*
 * Checks the dialog and message texts against the two translation files. Each file is parsed into
 * a map from message key to translated text, and every source text is looked up by a key computed
 * from the text, its kind and, for dialog texts, the dialog's name. The line found is then
 * compared with the source for the parts that must survive translation.
 */
#include "ui/dialog_catalogue.h"
#include "ui/message_table.h"
#include "ui/string_table.h"
#include "unit/ui/translation_fixture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

std::string KeyOf(const char* Text, const char* Extra, TextKind Kind) {
  // Eight key characters and the terminating zero.
  char Key[9];
  MakeMessageKey(Text, Extra, Kind, Key);
  return Key;
}

// The printf conversions of a text, "%%" left out.
std::vector<std::string> Placeholders(const std::string& Text) {
  std::vector<std::string> Found;
  // Stepping by two passes over both characters of "%%". In "50%% of %d" the pair at 2 is dropped,
  // the search resumes at 4 and finds "%d" at 8.
  for (size_t I = Text.find('%'); I != std::string::npos; I = Text.find('%', I + 2))
    if (I + 1 < Text.size() && Text[I + 1] != '%') Found.push_back(Text.substr(I, 2));
  return Found;
}

// Puts a source text into the escaped form of the translation lines. Without it, an untranslated
// text with a line break or quote would look different and pass as translated.
std::string Escaped(const std::string& Text) {
  std::string Out;
  for (const char C : Text)
    Out += C == '\n' ? std::string("\\n") : C == '"' ? std::string("\\\"") : std::string(1, C);
  return Out;
}

TEST(DialogCatalogue, EachTextOnceInItsDialog) {
  std::set<std::string> Seen;
  for (const DialogText& Text : DialogTexts())
    EXPECT_TRUE(Seen.insert(std::string(Text.Dialog) + "|" + Text.Text).second) << Text.Text;
  EXPECT_TRUE(Seen.count("STARTDLG|Vexlor self-extracting archive"));
  EXPECT_TRUE(Seen.count("ASKNEXTVOL|Insert a disk with this volume and press \"OK\" to try "
                         "again or press \"Cancel\" to break extraction"));
}

// Every text the program shows has its line in both shipped translations, and what the
// program relies on survives: a message's placeholders, a label's answer key, one shortcut.
TEST(DialogCatalogue, ShippedTranslationsAreComplete) {
  struct Language {
    const char* File;
    const char* Direction;
  };
  for (const Language& L :
       {Language{"translations/de.txt", "LTR"}, Language{"translations/he.txt", "RTL"}}) {
    const auto Lines = TranslationLines(ReadSourceFile(L.File));
    for (const TableString& S : TableStrings()) {
      const auto Line = Lines.find(KeyOf(S.Text, nullptr, TEXT_STRING));
      // Fatal, because the checks below dereference Line.
      ASSERT_NE(Line, Lines.end()) << L.File << ": message " << S.Id;
      // Compares the sequences, so reordered conversions fail as well.
      EXPECT_EQ(Placeholders(Line->second), Placeholders(S.Text)) << L.File << ": " << S.Id;
      EXPECT_NE(Line->second, Escaped(S.Text)) << L.File << ": untranslated " << S.Id;
    }
    for (const DialogText& D : DialogTexts()) {
      const auto Line = Lines.find(KeyOf(D.Text, D.Dialog, TEXT_DIALOG));
      ASSERT_NE(Line, Lines.end()) << L.File << ": " << D.Dialog << " " << D.Text;
      const std::string English = D.Text;
      if (English.find('&') != std::string::npos)
        EXPECT_EQ(std::count(Line->second.begin(), Line->second.end(), '&'), 1) << Line->second;
      if (English.find('[') != std::string::npos)
        EXPECT_NE(Line->second.find('['), std::string::npos) << Line->second;
    }
    // at() throws if the key is absent, which also fails the test.
    EXPECT_EQ(Lines.at("50a17ae8"), L.Direction) << L.File;
  }
}

} // namespace
