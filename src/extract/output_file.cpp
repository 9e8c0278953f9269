#include "extract/output_file.h"

#include "base/format.h"
#include "base/report.h"
#include "extract/extract_prompts.h"
#include "fs/charset.h"
#include "fs/file.h"
#include "fs/file_attributes.h"
#include "fs/finder.h"
#include "fs/folders.h"
#include "fs/path.h"

namespace {

const WideChar* WideOrNull(const WidePathBuffer* PathW) {
  return PathW != nullptr && !PathW->Empty() ? PathW->Data() : nullptr;
}

// A bare new name replaces the name part and keeps the folder; a path replaces everything.
void TakeNewName(PathBuffer& Path, const PathBuffer& NewName) {
  if (NamePart(NewName.Data()) == NewName.Data()) {
    PathBuffer Folder;
    FolderPartOf(Path, Folder.Data());
    Folder.Append(NewName);
    Path = Folder;
  } else {
    Path = NewName;
  }
}

} // namespace

bool CreateOutputFile(FileObject* Out, PathBuffer& Path, uint32_t DosTime, uint64_t UnpackedSize,
                      bool* Rejected, WidePathBuffer* PathW) {
  if (Rejected != nullptr) *Rejected = false;
  bool AliasTried = false;
  while (PathExists(Path, WideOrNull(PathW))) {
    if (!AliasTried) {
      AliasTried = true;
      if (FreeShortNameAlias(Path, WideOrNull(PathW))) continue;
    }
    PathBuffer Name(Path);
    switch (AskOverwrite(Name, uint32_t(UnpackedSize), DosTime)) {
    case OVERWRITE_YES:
      break;
    case OVERWRITE_NO:
      if (Rejected != nullptr) *Rejected = true;
      return false;
    case OVERWRITE_RENAME:
      TakeNewName(Path, Name);
      if (PathW != nullptr) PathW->Clear();
      continue;
    case OVERWRITE_CANCEL:
      TerminateRun(EXIT_CANCELLED);
    }
    break;
  }
  if (Out != nullptr && Out->Create(Path, WideOrNull(PathW))) return true;
  // A read-only file in the way, or folders still missing: clear the one, make the others.
  (void)ClearAttributes(Path, WideOrNull(PathW));
  CreateFolderPath(Path, WideOrNull(PathW), true);
  if (Out != nullptr) return Out->Create(Path, WideOrNull(PathW));
  return RemoveFile(Path, WideOrNull(PathW));
}

bool FreeShortNameAlias(const char* Path, const WideChar* PathW) {
  FoundFile Found;
  if (!LookupFile(Path, PathW, Found)) return false;
  const char* LongName = NamePart(Found.FullName.Data());
  if (LongName[0] == 0 || Found.AltName.Empty()) return false;
  if (CompareNoCase(LongName, Found.AltName) == 0) return false;
  if (CompareNoCase(NamePart(Path), Found.AltName) != 0) return false;

  PathBuffer Folder;
  FolderPartOf(Path, Folder.Data());
  PathBuffer Temp;
  bool TempFree = false;
  for (uint32_t N = 0; N < SHORT_NAME_TEMP_LIMIT && !TempFree; N += SHORT_NAME_TEMP_STEP) {
    FormatText(Temp.Data(), PathBuffer::CAPACITY, "%srtmp%u", Folder.Data(), N);
    TempFree = !PathExists(Temp, nullptr);
  }
  if (!TempFree) return false;
  PathBuffer Existing(Folder);
  Existing.Append(LongName);
  if (!RenameFile(Existing, nullptr, Temp, nullptr)) return false;

  // The placeholder takes the old alias while the file moves back, so it gets a new one.
  FileObject Placeholder;
  const bool PlaceholderMade = !PathExists(Path, nullptr) && Placeholder.Create(Path, nullptr);
  // Should the move back fail the file keeps the temporary name; the wanted name is free
  // either way.
  (void)RenameFile(Temp, nullptr, Existing, nullptr);
  if (PlaceholderMade) (void)Placeholder.Delete();
  return true;
}
