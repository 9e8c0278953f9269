/*
 * Chooses the OEM code page of the process and keeps it in ActiveCodePage. The first call of
 * ActiveOemCodePage derives it from the locale variables through the language table, while
 * UseOemCodePage sets it directly. Once a page is set, later changes of the environment have no
 * effect.
 */
#include "fs/posix/code_pages.h"

#include <cstdlib>
#include <cstring>

namespace {

struct LanguageCodePage {
  const char* Language;
  uint32_t CodePage;
};

constexpr LanguageCodePage LANGUAGES[] = {
    {"ru", 866}, {"uk", 866}, {"be", 866}, {"bg", 866}, {"kk", 866}, {"ky", 866}, {"tt", 866},
    {"de", 850}, {"fr", 850}, {"es", 850}, {"it", 850}, {"pt", 850}, {"nl", 850}, {"da", 850},
    {"sv", 850}, {"nb", 850}, {"nn", 850}, {"no", 850}, {"fi", 850}, {"is", 850}, {"ca", 850},
    {"eu", 850}, {"gl", 850}, {"ga", 850}, {"af", 850}, {"pl", 852}, {"cs", 852}, {"sk", 852},
    {"hu", 852}, {"hr", 852}, {"sl", 852}, {"ro", 852}, {"sq", 852}, {"bs", 852}, {"el", 737},
    {"tr", 857}, {"az", 857},
};

// 0 means that no page has been chosen yet.
uint32_t ActiveCodePage = 0;

} // namespace

uint32_t OemCodePageForLocale(const char* Locale) {
  if (Locale == nullptr) return 437;
  size_t LanguageLength = 0;
  while (Locale[LanguageLength] >= 'a' && Locale[LanguageLength] <= 'z')
    LanguageLength++;
  if (LanguageLength == 2 && std::strncmp(Locale, "en", 2) == 0) {
    // English outside the United States pairs with 850, as on Windows.
    const char* Territory = Locale[2] == '_' ? Locale + 3 : "";
    return Territory[0] == 0 || std::strncmp(Territory, "US", 2) == 0 ? 437 : 850;
  }
  // The lengths must agree as well as the letters, so "fil_PH" does not pass for "fi" and gets
  // 437.
  for (const LanguageCodePage& Entry : LANGUAGES)
    if (LanguageLength == std::strlen(Entry.Language) &&
        std::strncmp(Locale, Entry.Language, LanguageLength) == 0)
      return Entry.CodePage;
  return 437;
}

uint32_t ActiveOemCodePage() {
  if (ActiveCodePage == 0) {
    const char* Locale = nullptr;
    static constexpr const char* VARIABLES[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* Variable : VARIABLES) {
      Locale = std::getenv(Variable);
      // An empty variable counts as unset, and the next one is tried.
      if (Locale != nullptr && Locale[0] != 0) break;
    }
    ActiveCodePage = OemCodePageForLocale(Locale);
  }
  return ActiveCodePage;
}

// A page that FindCodePage does not know leaves the current choice as it was.
bool UseOemCodePage(uint32_t CodePage) {
  if (FindCodePage(CodePage) == nullptr) return false;
  ActiveCodePage = CodePage;
  return true;
}
