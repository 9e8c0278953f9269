/*
 * Turns command-line arguments into the flat list of entries an archive is written from.
 * CollectInputs joins each argument to the base folder, derives its stored name, and either
 * expands a mask, takes a single object or takes only the contents of a folder. Collector then
 * recurses: Add calls AddContents for a folder and appends the folder's own entry afterwards.
 * Narrow and wide names are carried side by side throughout, and a disk path in plain ASCII is
 * looked up by its narrow form alone.
 */
#include "file_tree.h"

#include "base/bounded_string.h"
#include "fs/charset.h"
#include "fs/file_attributes.h"
#include "fs/finder.h"
#include "fs/folders.h"
#include "fs/path.h"

#include <algorithm>

namespace {

// Works on both name forms. "dir//" becomes "dir", while "C:/" becomes "C:\" and stays so because
// of the colon before the separator; a lone "/" is kept by the size test.
template <typename Text> Text CoreSeparators(Text Path) {
  for (auto& C : Path)
    if (C == '/') C = '\\';
  // A trailing separator names the same folder ("dir/" is "dir"), but a root keeps its own.
  while (Path.size() > 1 && Path.back() == '\\' && Path[Path.size() - 2] != ':')
    Path.pop_back();
  return Path;
}

// An empty folder adds no separator, so the name stays relative: "" and "a.c" give "a.c", "src"
// and "a.c" give "src\a.c". A root such as "C:\" does not get a second one.
template <typename Text> Text Join(const Text& Folder, const Text& Name) {
  if (Folder.empty()) return Name;
  if (Folder.back() == '\\') return Folder + Name;
  Text Result = Folder;
  Result += '\\';
  return Result + Name;
}

// True for an empty string as well, so a missing wide form leads to the narrow lookup.
bool IsPlainAscii(const std::u16string& S) {
  return std::all_of(S.begin(), S.end(), [](char16_t C) { return C >= 0x20 && C <= 0x7F; });
}

// The wide form of a narrow name of this system (UTF-8 on Linux, the ANSI code page on
// Windows).
std::u16string WideFromNarrow(const std::string& Narrow) {
  // A name that is too long or cannot be converted gives an empty string, not an error.
  WidePathBuffer Wide;
  if (Narrow.size() >= PATH_CAPACITY || !ToWide(Narrow.c_str(), Wide.Data(), PATH_CAPACITY))
    return std::u16string();
  return std::u16string(Wide.Data());
}

// A colon ends the folder part too: "C:a.txt" gives "a.txt". A path ending in a separator gives an
// empty name.
template <typename Text> Text NamePartOf(const Text& Path) {
  const size_t Cut = Path.find_last_of(Text{'\\', ':'});
  return Cut == Text::npos ? Path : Path.substr(Cut + 1);
}

// The part of an argument that is kept as its name in the archive: no drive, no root, no
// leading "." or ".." components.
std::string StoredPartOf(const std::string& Path) {
  PathBuffer In(Path.c_str());
  PathBuffer Safe;
  (void)SafeRelativePart(In.Data(), Safe.Data());
  return CoreSeparators(std::string(Safe.Data()));
}
std::u16string StoredPartOf(const std::u16string& Path) {
  WidePathBuffer In(Path.c_str());
  WidePathBuffer Safe;
  (void)SafeRelativePartW(In.Data(), Safe.Data());
  return CoreSeparators(std::u16string(Safe.Data()));
}

// Brings a path into the form TreeOptions::Exclude is kept in, so that the two can be compared as
// strings.
std::string FullPathOf(const std::string& Path) {
  PathBuffer Full;
  GetFullPath(Path.c_str(), Full.Data());
  return std::string(Full.Data());
}

// The matches of a mask, in both name forms; "." and ".." are left out.
struct Match {
  FoundFile Found;
  std::string Name;
  std::u16string NameW;
};
// The first FindRaw call starts the search with an invalid handle and later calls continue it
// until an invalid one comes back. The whole folder is read before returning, so no search stays
// open while the collector descends. Sorting makes the order independent of the file system; it
// compares bytes, so "B" comes before "a".
std::vector<Match> FindMatches(const std::string& Mask, const std::u16string& MaskW) {
  std::vector<Match> Matches;
  WidePathBuffer Wide(MaskW.c_str());
  Match M;
  FindHandle Handle =
      FindRaw(INVALID_FILE_HANDLE, Mask.c_str(), MaskW.empty() ? nullptr : Wide.Data(), M.Found);
  while (Handle != INVALID_FILE_HANDLE) {
    M.Name = NamePart(M.Found.FullName);
    M.NameW = M.Found.FullNameW.Empty() ? WideFromNarrow(M.Name)
                                        : NamePartOf(std::u16string(M.Found.FullNameW.Data()));
    M.Found.IsFolder = IsFolderAttr(M.Found.Attributes);
    if (M.Name != "." && M.Name != "..") Matches.push_back(M);
    Handle = FindRaw(Handle, Mask.c_str(), MaskW.empty() ? nullptr : Wide.Data(), M.Found);
  }
  std::sort(Matches.begin(), Matches.end(),
            [](const Match& A, const Match& B) { return A.Name < B.Name; });
  return Matches;
}

// Holds references only, so the options and the target list must outlive it.
class Collector {
public:
  Collector(const TreeOptions& Settings, std::vector<InputEntry>& Target)
      : Options(Settings), Out(Target) {}

  // Adds the object found at Disk under Stored, and a folder's contents before it.
  void Add(const FoundFile& Found, const std::string& Disk, const std::u16string& DiskW,
           const std::string& Stored, const std::u16string& StoredW) {
    // Checked before descending, so an excluded folder would lose its contents as well.
    if (!Options.Exclude.empty() && FullPathOf(Disk) == Options.Exclude) return;
    if (Found.IsFolder) AddContents(Disk, DiskW, Stored, StoredW);
    // The base folder itself (stored as "") has no entry of its own.
    if (Stored.empty()) return;
    InputEntry Entry;
    Entry.DiskPath = Disk;
    if (!IsPlainAscii(DiskW)) Entry.DiskPathW = DiskW;
    Entry.StoredName = Stored;
    Entry.StoredNameW = StoredW;
    Entry.Folder = Found.IsFolder;
    Entry.Size = Found.FileSize;
    Entry.Attributes = Found.Attributes;
    Entry.Mode = FileMode(Disk.c_str());
    Entry.WriteTime = Found.WriteTime;
    Out.push_back(std::move(Entry));
  }

  void AddContents(const std::string& Disk, const std::u16string& DiskW, const std::string& Stored,
                   const std::u16string& StoredW) {
    // The wide mask is needed only when the folder's own path is beyond ASCII. Wide names of the
    // children are still passed on, since each match carries both forms.
    const std::u16string MaskW =
        IsPlainAscii(DiskW) ? std::u16string() : Join(DiskW, std::u16string(u"*"));
    for (const Match& M : FindMatches(Join(Disk, std::string("*")), MaskW))
      Add(M.Found, Join(Disk, M.Name), Join(DiskW, M.NameW), Join(Stored, M.Name),
          Join(StoredW, M.NameW));
  }

private:
  const TreeOptions& Options;
  std::vector<InputEntry>& Out;
};

} // namespace

// Stops at the first argument that fails. Out may then already hold entries of earlier arguments,
// so it is usable only when the result is true.
bool CollectInputs(const std::vector<Argument>& Files, const TreeOptions& Options,
                   std::vector<InputEntry>& Out, std::string& Error) {
  Collector Collect(Options, Out);
  const std::string Base = CoreSeparators(Options.BaseFolder.Narrow);
  const std::u16string BaseW = CoreSeparators(Options.BaseFolder.Wide);
  for (const Argument& File : Files) {
    const std::string Given = CoreSeparators(File.Narrow);
    const std::u16string GivenW = CoreSeparators(File.Wide);
    const std::string Disk = Join(Base, Given);
    const std::u16string DiskW = Join(BaseW, GivenW);
    // Checked before the fixed-size path buffers are filled. The given name is never longer than
    // the joined path, so this covers StoredPartOf too.
    if (Disk.size() >= PATH_CAPACITY || DiskW.size() >= PATH_CAPACITY) {
      Error = "name too long: " + File.Narrow;
      return false;
    }
    const std::string Stored = StoredPartOf(Given);
    const std::u16string StoredW = StoredPartOf(GivenW);
    WidePathBuffer Wide(DiskW.c_str());
    const WideChar* WideOrNull = IsPlainAscii(DiskW) ? nullptr : Wide.Data();

    if (HasWildcards(Disk.c_str(), WideOrNull)) {
      // The folder part of the mask is kept, each match's name replaces its name part.
      const std::string Folder = Stored.substr(0, Stored.size() - NamePartOf(Stored).size());
      const std::u16string FolderW = StoredW.substr(0, StoredW.size() - NamePartOf(StoredW).size());
      // With base "work" and mask "src\*.c", the disk folder is "work\src\" and the stored one
      // "src\": a match "a.c" is read from "work\src\a.c" and stored as "src\a.c".
      const std::string DiskFolder = Disk.substr(0, Disk.size() - NamePartOf(Disk).size());
      const std::u16string DiskFolderW = DiskW.substr(0, DiskW.size() - NamePartOf(DiskW).size());
      const std::vector<Match> Matches =
          FindMatches(Disk, WideOrNull != nullptr ? DiskW : std::u16string());
      if (Matches.empty()) {
        Error = "no match for " + File.Narrow;
        return false;
      }
      for (const Match& M : Matches)
        Collect.Add(M.Found, DiskFolder + M.Name, DiskFolderW + M.NameW, Folder + M.Name,
                    FolderW + M.NameW);
      continue;
    }

    // Asked first, so that a missing object and one that exists but cannot be looked up get
    // different errors.
    const uint32_t Attributes = ReadAttributes(Disk.c_str(), WideOrNull);
    if (Attributes == INVALID_ATTRIBUTES) {
      Error = "cannot find " + File.Narrow;
      return false;
    }
    FoundFile Found;
    if (Stored.empty() || !LookupFile(Disk.c_str(), WideOrNull, Found)) {
      // "." or a root: only the contents are stored.
      if (!IsFolderAttr(Attributes)) {
        Error = "cannot read " + File.Narrow;
        return false;
      }
      // The empty stored name puts the children at the top level of the archive: "a.txt" is stored
      // as "a.txt", with no folder before it.
      Collect.AddContents(Disk, DiskW, "", u"");
      continue;
    }
    Collect.Add(Found, Disk, DiskW, Stored, StoredW);
  }
  return true;
}
