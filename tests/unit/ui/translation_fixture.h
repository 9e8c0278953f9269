#pragma once
// The shipped translations (translations/*.txt) as the user-interface tests use them: read from
// the source tree, and turned into a message block the simple way (the translation lines as
// they stand, in UTF-8; the archiver's own builder also converts and checks them).

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <string>

// A file of the source tree; under Wine the tree is on drive Z:.
inline std::string ReadSourceFile(const std::string& Relative) {
  for (const std::string Prefix : {"", "Z:"}) {
    std::ifstream In(Prefix + VEXLOR_SOURCE_DIR + "/" + Relative, std::ios::binary);
    if (In) return std::string(std::istreambuf_iterator<char>(In), {});
  }
  ADD_FAILURE() << "cannot read " << Relative;
  return "";
}

// Key -> the text between the quotes, escapes as written.
inline std::map<std::string, std::string> TranslationLines(const std::string& File) {
  std::map<std::string, std::string> Lines;
  size_t Start = 0;
  while (Start < File.size()) {
    size_t End = File.find('\n', Start);
    if (End == std::string::npos) End = File.size();
    std::string Line = File.substr(Start, End - Start);
    Start = End + 1;
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (Line.size() >= 11 && Line[8] == '=' && Line[9] == '"' && Line.back() == '"' &&
        Line.find_first_not_of("0123456789abcdef") == 8)
      Lines[Line.substr(0, 8)] = Line.substr(10, Line.size() - 11);
  }
  return Lines;
}

inline std::string TranslationBlock(const std::string& File) {
  std::string Block = "***messages***\r\n";
  for (const auto& [Key, Text] : TranslationLines(File))
    Block += Key + "=\"" + Text + "\"\r\n";
  return Block + std::string(1, '\0');
}
