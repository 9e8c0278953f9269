#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it (read-only
// files included) when the object goes. Paths come in the core's form, with backslashes, as
// the fs/ calls take them; Native gives the same path to the standard library.

#include <filesystem>
#include <string>

class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder itself, or Relative (separated by backslashes) inside it.
  std::string Path(const std::string& Relative = "") const;
  std::filesystem::path Native(const std::string& Relative = "") const;

  void WriteFile(const std::string& Relative, const std::string& Content) const;
  // The whole file, or an empty string when it cannot be read.
  std::string ReadFile(const std::string& Relative) const;
  bool Exists(const std::string& Relative) const;

private:
  std::filesystem::path Root;
};

// A native path in the core's form: every "/" becomes "\".
std::string ToCoreForm(const std::filesystem::path& Native);
