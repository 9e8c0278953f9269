/*
 * Creates a uniquely named folder, hands out paths into it in two forms and deletes it on
 * destruction. File access goes through the native form, while callers of the core get
 * backslashes, converted one character at a time in either direction.
 */
#include "support/temp_folder.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::atomic<unsigned> Counter{0};

std::string NativeRelative(const std::string& Relative) {
  std::string Result = Relative;
  for (char& C : Result)
    if (C == '\\' || C == '/') C = char(fs::path::preferred_separator);
  return Result;
}

} // namespace

std::string ToCoreForm(const fs::path& Native) {
  std::string Result = Native.string();
  for (char& C : Result)
    if (C == '/') C = '\\';
  return Result;
}

TempFolder::TempFolder() {
  const auto Seed = std::chrono::steady_clock::now().time_since_epoch().count();
  // create_directory returns false when the name already exists, so the loop tries again with the
  // next counter value.
  for (;;) {
    std::ostringstream Name;
    Name << "vexlor-test-" << std::hex << (Seed & 0xFFFFFF) << "-" << Counter++;
    Root = fs::temp_directory_path() / Name.str();
    if (fs::create_directory(Root)) break;
  }
}

TempFolder::~TempFolder() {
  // The error code overloads keep a failed file operation during clean-up from throwing out of the
  // destructor.
  std::error_code Error;
  for (fs::recursive_directory_iterator It(Root, Error), End; !Error && It != End;
       It.increment(Error))
    fs::permissions(It->path(), fs::perms::owner_all, fs::perm_options::add, Error);
  fs::remove_all(Root, Error);
}

std::string TempFolder::Path(const std::string& Relative) const {
  return ToCoreForm(Native(Relative));
}

fs::path TempFolder::Native(const std::string& Relative) const {
  return Relative.empty() ? Root : Root / NativeRelative(Relative);
}

void TempFolder::WriteFile(const std::string& Relative, const std::string& Content) const {
  std::ofstream Out(Native(Relative), std::ios::binary);
  Out << Content;
}

std::string TempFolder::ReadFile(const std::string& Relative) const {
  std::ifstream In(Native(Relative), std::ios::binary);
  std::ostringstream Content;
  Content << In.rdbuf();
  return Content.str();
}

bool TempFolder::Exists(const std::string& Relative) const {
  std::error_code Error;
  // symlink_status does not follow links, so a link whose target is gone still exists here.
  return fs::exists(fs::symlink_status(Native(Relative), Error));
}
