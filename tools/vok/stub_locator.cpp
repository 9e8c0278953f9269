/*
 * Builds an ordered list of paths where a self-extractor stub may lie and picks the first that
 * exists and is not a folder. Only attributes are read here, the stub is not opened. The order
 * decides which stub wins when several are installed.
 */
#include "stub_locator.h"

#include "fs/file_attributes.h"
#include "fs/path.h"
#include "platform.h"

namespace {

// Keeps the trailing separator, so that a file name can be appended directly: "a\b\vok" gives
// "a\b\". A path without a separator gives an empty string.
std::string FolderOf(const std::string& Path) {
  const size_t Cut = Path.find_last_of("\\/");
  return Cut == std::string::npos ? std::string() : Path.substr(0, Cut + 1);
}

std::string WithSeparator(std::string Folder) {
  if (!Folder.empty() && Folder.back() != '\\' && Folder.back() != '/') Folder += '\\';
  return Folder;
}

const char* ConfiguredStub(StubKind Kind) {
#if defined(VEXLOR_WIN32_STUB)
  if (Kind == StubKind::WIN32_GUI) return VEXLOR_WIN32_STUB;
#endif
#if defined(VEXLOR_LINUX_STUB)
  if (Kind == StubKind::LINUX_CONSOLE) return VEXLOR_LINUX_STUB;
#endif
  (void)Kind;
  return "";
}

} // namespace

const char* StubFileName(StubKind Kind) {
  return Kind == StubKind::WIN32_GUI ? "voksfx.exe" : "voksfx";
}

std::vector<std::string> StubCandidates(StubKind Kind) {
  std::vector<std::string> Candidates;
  const std::string Name = StubFileName(Kind);
  const std::string FromEnvironment = EnvironmentValue("VEXLOR_STUB_DIR");
  if (!FromEnvironment.empty()) Candidates.push_back(WithSeparator(FromEnvironment) + Name);
  const std::string Beside = FolderOf(ProgramPath());
  // An unknown program path drops both places that depend on it; otherwise they would become paths
  // relative to the current folder.
  if (!Beside.empty()) {
    Candidates.push_back(Beside + Name);
    Candidates.push_back(Beside + "..\\share\\vexlor\\" + Name);
  }
  const std::string Configured = ConfiguredStub(Kind);
  if (!Configured.empty()) Candidates.push_back(Configured);
  return Candidates;
}

std::string LocateStub(StubKind Kind) {
  for (const std::string& Candidate : StubCandidates(Kind)) {
    const uint32_t Attributes = ReadAttributes(Candidate.c_str(), nullptr);
    // A folder that bears the stub's name is passed over, and the search goes on.
    if (Attributes != INVALID_ATTRIBUTES && !IsFolderAttr(Attributes)) return Candidate;
  }
  return std::string();
}
