#pragma once
// What the extraction and driver tests share: a report sink that records the log and answers
// with the program's own texts, and a scratch folder that is the current folder while it lives.

#include "base/bounded_string.h"
#include "base/globals.h"
#include "base/report_sink.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

class RecordingSink : public ReportSink {
public:
  RecordingSink() { Previous = InstallReportSink(this); }
  ~RecordingSink() override { InstallReportSink(Previous); }

  void LoadString(MessageId Id, char* Buffer, size_t Capacity) override {
    Buffer[0] = 0;
    for (const auto& [Key, Text] : Table())
      if (Key == Id) CopyBounded(Buffer, Capacity, Text);
  }
  void AppendToLog(const char* Text, bool Highlighted) override {
    Lines.emplace_back(Text, Highlighted);
  }
  void SetProgress(unsigned Percent) override { LastPercent = int(Percent); }
  // Time stands still: the cancel poll never acts.
  uint32_t TickCount() override { return 0; }
  int ShowMessageBox(const char* Text, const char*, unsigned) override {
    Boxes.emplace_back(Text);
    return BOX_RESULT_OK;
  }

  [[nodiscard]] bool Logged(const std::string& Text, bool Highlighted) const {
    for (const auto& Line : Lines)
      if (Line.first == Text && Line.second == Highlighted) return true;
    return false;
  }
  [[nodiscard]] size_t Highlighted() const {
    size_t N = 0;
    for (const auto& Line : Lines)
      N += Line.second ? 1 : 0;
    return N;
  }

  std::vector<std::pair<std::string, bool>> Lines;
  std::vector<std::string> Boxes;
  int LastPercent = -1;

private:
  static const std::vector<std::pair<MessageId, const char*>>& Table() {
    static const std::vector<std::pair<MessageId, const char*>> Texts = {
#define VOK_STRING(Id, Text) {Id, Text},
#include "ui/strings.def"
#undef VOK_STRING
    };
    return Texts;
  }
  ReportSink* Previous = nullptr;
};

// A fresh folder that is the current folder while the object lives. It is named after the
// build and the running test, so that the child process of a death test works in the same
// folder and the parent removes what the child left.
class ScratchFolder {
public:
  ScratchFolder() {
    const auto* Test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string Name = Test != nullptr ? std::string(Test->test_suite_name()) + "." + Test->name()
                                       : std::string("none");
    for (char& C : Name)
      if (C == '/') C = '_';
    Root = std::filesystem::temp_directory_path() /
           ("vexlor-" + std::to_string(std::hash<std::string>()(VEXLOR_BINARY_DIR) % 100000) + "-" +
            Name);
    // A death test's child finds the folder in use as its parent's current folder (Windows
    // cannot remove it then) and simply works in it.
    std::error_code Ignored;
    std::filesystem::remove_all(Root, Ignored);
    std::filesystem::create_directories(Root, Ignored);
    Saved = std::filesystem::current_path();
    std::filesystem::current_path(Root);
  }
  ~ScratchFolder() {
    std::filesystem::current_path(Saved);
    std::error_code Ignored;
    for (auto& P : std::filesystem::recursive_directory_iterator(Root, Ignored))
      std::filesystem::permissions(P.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, Ignored);
    std::filesystem::remove_all(Root, Ignored);
  }
  std::filesystem::path Root;

private:
  std::filesystem::path Saved;
};

// A path in the core's form: backslash separators on every system.
inline std::string CorePath(const std::filesystem::path& P) {
  std::string S = P.string();
  for (char& C : S)
    if (C == '/') C = '\\';
  return S;
}

inline std::string ReadWhole(const std::filesystem::path& P) {
  std::ifstream In(P, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}

inline void WriteWhole(const std::filesystem::path& P, const std::string& Data) {
  std::ofstream Out(P, std::ios::binary);
  Out << Data;
}

// Every path below Root, relative and with "/" separators, sorted.
inline std::vector<std::string> ListTree(const std::filesystem::path& Root) {
  std::vector<std::string> Paths;
  for (auto& P : std::filesystem::recursive_directory_iterator(Root))
    Paths.push_back(std::filesystem::relative(P.path(), Root).generic_string() +
                    (P.is_directory() ? "/" : ""));
  std::sort(Paths.begin(), Paths.end());
  return Paths;
}

} // namespace test_support
