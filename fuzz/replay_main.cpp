// The replay driver: runs every input of the folders (or files) named on the command line
// through the fuzz target once, in name order, so that a corpus (and the findings kept as
// regression inputs) is an ordinary test in every build, gcc and the Windows build included.
// Each input is handed over in a heap block of its exact size, as libFuzzer does. An empty list
// of inputs fails: the corpus went missing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

namespace fs = std::filesystem;

namespace {

// The findings folders keep a note (.txt) and the fuzzer's log (.log) beside each input.
bool IsNote(const fs::path& File) {
  return File.extension() == ".txt" || File.extension() == ".log";
}

void Collect(const fs::path& Where, std::vector<fs::path>& Files) {
  std::error_code Error;
  if (!fs::is_directory(Where, Error)) {
    Files.push_back(Where);
    return;
  }
  for (fs::directory_iterator It(Where, Error), End; !Error && It != End; It.increment(Error))
    if (It->is_regular_file(Error) && !IsNote(It->path())) Files.push_back(It->path());
}

bool Replay(const fs::path& File) {
  std::ifstream In(File, std::ios::binary);
  if (!In) return false;
  const std::vector<char> Content((std::istreambuf_iterator<char>(In)),
                                  std::istreambuf_iterator<char>());
  const size_t Size = Content.size();
  const std::unique_ptr<uint8_t[]> Block(new uint8_t[Size == 0 ? 1 : Size]);
  std::copy(Content.begin(), Content.end(), Block.get());
  std::fprintf(stderr, "replay: %s (%zu bytes)\n", File.string().c_str(), Size);
  (void)LLVMFuzzerTestOneInput(Block.get(), Size);
  return true;
}

} // namespace

int main(int Argc, char** Argv) {
  std::vector<fs::path> Files;
  for (int I = 1; I < Argc; I++)
    Collect(Argv[I], Files);
  std::sort(Files.begin(), Files.end());
  if (Files.empty()) {
    std::fprintf(stderr, "replay: no inputs\n");
    return 1;
  }
  for (const fs::path& File : Files) {
    if (!Replay(File)) {
      std::fprintf(stderr, "replay: cannot read %s\n", File.string().c_str());
      return 1;
    }
  }
  std::printf("replay: %zu inputs passed\n", Files.size());
  return 0;
}
