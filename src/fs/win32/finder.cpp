// The finder on Windows: FindFirstFile and FindNextFile, wide on the NT line, narrow on 9x.
#include "fs/finder.h"

#include "fs/charset.h"
#include "fs/path.h"
#include "fs/win32/wide_names.h"

namespace {

HANDLE AsHandle(FindHandle Handle) {
  return reinterpret_cast<HANDLE>(Handle);
}

// Counts units rather than bytes, so the same code measures narrow and wide names.
template <typename Char> size_t UnitLength(const Char* S) {
  size_t N = 0;
  while (S[N] != 0)
    N++;
  return N;
}

// The mask with its name part replaced by the found name; false when it does not fit.
template <typename Char>
bool ReplaceNamePart(const Char* Mask, size_t FolderLength, const Char* Found, Char* Out) {
  const size_t FoundLength = UnitLength(Found);
  // The sum has to stay below the capacity because the terminating zero needs a unit too: a folder
  // part of 3 and a name of 5 take 9.
  if (FolderLength + FoundLength >= PATH_CAPACITY) return false;
  for (size_t I = 0; I < FolderLength; I++)
    Out[I] = Mask[I];
  // The bound includes FoundLength itself, so the terminating zero is copied along.
  for (size_t I = 0; I <= FoundLength; I++)
    Out[FolderLength + I] = Found[I];
  return true;
}

template <typename FindData> void CopyFindData(const FindData& Data, FoundFile& Out) {
  // The high half is widened before the shift; a high half of 1 and a low half of 5 give
  // 4294967301.
  Out.FileSize = uint64_t(Data.nFileSizeHigh) << 32 | Data.nFileSizeLow;
  Out.Attributes = Data.dwFileAttributes;
  Out.CreateFileTime = FromWindows(Data.ftCreationTime);
  Out.AccessFileTime = FromWindows(Data.ftLastAccessTime);
  Out.WriteFileTime = FromWindows(Data.ftLastWriteTime);
}

// Takes one step of a search: INVALID_FILE_HANDLE starts it, any other handle continues it. Every
// failing path leaves the handle closed, so the caller must not use or close it again after
// getting INVALID_FILE_HANDLE back.
FindHandle FindWide(FindHandle Handle, const char* Mask, const WideChar* MaskW, FoundFile& Out) {
  WidePathBuffer Converted;
  if (MaskW == nullptr || MaskW[0] == 0) {
    if (Mask == nullptr || !ToWide(Mask, Converted.Data(), PATH_CAPACITY)) {
      CloseFind(Handle);
      return INVALID_FILE_HANDLE;
    }
    MaskW = Converted;
  }
  // Windows reports a found name without its folder, so the folder is taken from the mask. For
  // C:\A\*.txt, with the name part at the asterisk, the length is 5.
  const size_t FolderLength = size_t(NamePartW(MaskW) - MaskW);
  WIN32_FIND_DATAW Data;
  HANDLE Find = AsHandle(Handle);
  for (;;) {
    // After a skipped match Find is already open, so the next pass moves on instead of starting
    // over.
    if (Find == INVALID_HANDLE_VALUE) {
      Find = FindFirstFileW(AsWindows(MaskW), &Data);
      if (Find == INVALID_HANDLE_VALUE) return INVALID_FILE_HANDLE;
    } else if (!FindNextFileW(Find, &Data)) {
      // The end of the matches and a real error both end here and look the same to the caller.
      FindClose(Find);
      return INVALID_FILE_HANDLE;
    }
    const WideChar* Found = reinterpret_cast<const WideChar*>(Data.cFileName);
    const WideChar* Alt = reinterpret_cast<const WideChar*>(Data.cAlternateFileName);
    // A match whose full name does not fit is skipped.
    if (ReplaceNamePart(MaskW, FolderLength, Found, Out.FullNameW.Data()) &&
        ToNarrow(Out.FullNameW, Out.FullName.Data(), PATH_CAPACITY) &&
        ToNarrow(Alt, Out.AltName.Data(), PATH_CAPACITY))
      break;
  }
  CopyFindData(Data, Out);
  CompleteFoundFile(Out, true);
  return reinterpret_cast<FindHandle>(Find);
}

// The narrow twin of FindWide: here the narrow mask comes first, and the wide one is converted
// only when the narrow one is missing or empty.
FindHandle FindNarrow(FindHandle Handle, const char* Mask, const WideChar* MaskW, FoundFile& Out) {
  PathBuffer Converted;
  if (Mask == nullptr || Mask[0] == 0) {
    if (MaskW == nullptr || !ToNarrow(MaskW, Converted.Data(), PATH_CAPACITY)) {
      CloseFind(Handle);
      return INVALID_FILE_HANDLE;
    }
    Mask = Converted;
  }
  const size_t FolderLength = size_t(NamePart(Mask) - Mask);
  WIN32_FIND_DATAA Data;
  HANDLE Find = AsHandle(Handle);
  for (;;) {
    if (Find == INVALID_HANDLE_VALUE) {
      Find = FindFirstFileA(Mask, &Data);
      if (Find == INVALID_HANDLE_VALUE) return INVALID_FILE_HANDLE;
    } else if (!FindNextFileA(Find, &Data)) {
      FindClose(Find);
      return INVALID_FILE_HANDLE;
    }
    if (ReplaceNamePart(Mask, FolderLength, Data.cFileName, Out.FullName.Data()) &&
        ToWide(Out.FullName, Out.FullNameW.Data(), PATH_CAPACITY) &&
        Out.AltName.Assign(Data.cAlternateFileName))
      break;
  }
  CopyFindData(Data, Out);
  CompleteFoundFile(Out, false);
  return reinterpret_cast<FindHandle>(Find);
}

} // namespace

FindHandle FindRaw(FindHandle Handle, const char* Mask, const WideChar* MaskW, FoundFile& Out) {
  // A mask that does not fit the path buffers counts as not given.
  if (Mask != nullptr && BoundedLength(Mask, PATH_CAPACITY) >= PATH_CAPACITY) Mask = nullptr;
  if (MaskW != nullptr && BoundedLength(MaskW, PATH_CAPACITY) >= PATH_CAPACITY) MaskW = nullptr;
  // With both masks dropped, either branch closes the handle and reports failure. The mask is
  // needed on continuing calls too, because the folder part is read from it each time.
  return NtMajorVersion() != 0 ? FindWide(Handle, Mask, MaskW, Out)
                               : FindNarrow(Handle, Mask, MaskW, Out);
}

// Accepts INVALID_FILE_HANDLE, so failure paths can call it before a search has been opened.
void CloseFind(FindHandle Handle) {
  if (Handle != INVALID_FILE_HANDLE) FindClose(AsHandle(Handle));
}
