#include "fs/file.h"

#include "base/report.h"
#include "base/report_sink.h"
#include "fs/backend.h"
#include "fs/file_attributes.h"
#include "fs/write_behind.h"

FileObject* OpenFiles[MAX_OPEN_FILES];

namespace {

// Nested CloseAllFiles calls: a failed Close inside one keeps its object listed.
int CloseAllNesting = 0;

void CloseAllFilesAtExit() {
  (void)CloseAllFiles();
}

void EnterOpenFiles(FileObject* File) {
  RegisterCloseAllFiles(CloseAllFilesAtExit);
  // With no free slot the file still works, but CloseAllFiles will not find it.
  for (FileObject*& Slot : OpenFiles)
    if (Slot == nullptr) {
      Slot = File;
      return;
    }
}

void LeaveOpenFiles(FileObject* File) {
  // An object that never got a slot matches nothing, and the table stays as it is.
  for (FileObject*& Slot : OpenFiles)
    if (Slot == File) {
      Slot = nullptr;
      return;
    }
}

// The names a successful Open or Create keeps.
void StoreNames(FileObject& File, const NameArgs& Names) {
  File.Path.Assign(Names.Narrow);
  File.PathW.Assign(Names.Wide != nullptr ? Names.Wide : u"");
}

} // namespace

FileObject::~FileObject() {
  if (IsOpen()) {
    if (Created && MayDelete)
      (void)Delete();
    else
      Close();
  }
  // A Close that failed inside CloseAllFiles leaves the object listed; it must not outlive
  // its slot.
  for (FileObject*& Slot : OpenFiles)
    if (Slot == this) Slot = nullptr;
}

bool FileObject::Open(const char* Name, const WideChar* NameW, bool Update, bool Shared) {
  Created = false;
  NameArgs Names;
  if (!Names.Prepare(Name, NameW)) return false;
  const FileHandle NewHandle = OsOpenFile(Names, Update, Shared || ShareForWrite);
  if (NewHandle == INVALID_FILE_HANDLE) return false;
  Handle = NewHandle;
  StoreNames(*this, Names);
  EnterOpenFiles(this);
  return true;
}

bool FileObject::OpenOrReport(const char* Name, const WideChar* NameW) {
  if (Open(Name, NameW)) return true;
  ReportOpenError(Name);
  return false;
}

bool FileObject::Create(const char* Name, const WideChar* NameW) {
  // A failed Create leaves this set, which does no harm in the destructor: it looks at Created
  // only while the handle is open.
  Created = true;
  NameArgs Names;
  if (!Names.Prepare(Name, NameW)) {
    Handle = INVALID_FILE_HANDLE;
    // Names was refused, so the caller's own names are stored, with an empty string in place of
    // null.
    Path.Assign(Name != nullptr ? Name : "");
    PathW.Assign(NameW != nullptr ? NameW : u"");
    return false;
  }
  Handle = OsCreateFile(Names);
  // Stored before the handle is checked, so a failed Create also replaces the names, unlike a
  // failed Open.
  StoreNames(*this, Names);
  if (Handle == INVALID_FILE_HANDLE) return false;
  EnterOpenFiles(this);
  return true;
}

bool FileObject::CreateOrReport(const char* Name, const WideChar* NameW) {
  if (Create(Name, NameW)) return true;
  RecordExitCode(EXIT_CREATE_FAILED);
  ReportCreateError(Name);
  return false;
}

bool FileObject::Close() {
  FinishWrites();
  WriteBehind = false;
  if (Handle == INVALID_FILE_HANDLE) {
    CloseSerial++;
    return true;
  }
  const bool Success = OsCloseFile(Handle);
  // Out of the table before reporting: the report ends the run, and the run's end calls
  // CloseAllFiles.
  if (Success || CloseAllNesting == 0) LeaveOpenFiles(this);
  Handle = INVALID_FILE_HANDLE;
  if (!Success && ReportErrors) ReportCloseError(Path);
  CloseSerial++;
  return Success;
}

bool FileObject::Delete() {
  if (!MayDelete) return false;
  // The file goes: what is still queued for it need not be written.
  if (WriteBehind) DropQueuedWrites(*this);
  if (IsOpen()) Close();
  return RemoveFile(Path, PathW);
}

int32_t FileObject::RawRead(void* Buffer, int32_t Size) {
  if (Size <= 0) return 0;
  FinishWrites();
  uint32_t Count = 0;
  if (OsReadFile(Handle, Buffer, uint32_t(Size), Count)) return int32_t(Count);
  // Consoles and pipes refuse large reads.
  constexpr int32_t DEVICE_READ_SIZE = 20000;
  if (Size > DEVICE_READ_SIZE && IsCharOrPipe()) return RawRead(Buffer, DEVICE_READ_SIZE);
  return -1;
}

int32_t FileObject::Read(void* Buffer, int32_t Size) {
  const int32_t Count = RawRead(Buffer, Size);
  // Past this line ReportReadError ends the run, so no value is returned after it.
  if (Count != -1 || !ReportErrors) return Count;
  ReportReadError(Path);
}

void FileObject::Write(const void* Data, uint32_t Size) {
  if (Size == 0) return;
  if (WriteBehind)
    QueueWrite(*this, Data, Size);
  else
    WriteThrough(Data, Size);
}

void FileObject::WriteThrough(const void* Data, uint32_t Size) {
  if (Size == 0) return;
  for (;;) {
    uint32_t Written = 0;
    if (OsWriteFile(Handle, Data, Size, Written)) return;
    if (!ReportErrors) return;
    if (!AskRetryWrite(Path)) ReportWriteError(Path);
    // The whole block is written again from where it started.
    if (Written > 0 && Written < Size) Seek(Tell() - int64_t(Written), SEEK_FROM_BEGIN);
  }
}

bool FileObject::StartWriteBehind() {
  WriteBehind = IsOpen() && StartWriteBehindThread();
  return WriteBehind;
}

void FileObject::FinishWrites() {
  if (WriteBehind) FinishQueuedWrites(*this);
}

bool FileObject::TrySeek(int64_t Offset, SeekMethod Method) {
  if (Handle == INVALID_FILE_HANDLE) return true;
  FinishWrites();
  if (Offset < 0 && Method != SEEK_FROM_BEGIN) {
    Offset += Method == SEEK_FROM_CURRENT ? Tell() : GetLength();
    Method = SEEK_FROM_BEGIN;
  }
  return OsSeekFile(Handle, Offset, Method);
}

bool FileObject::Seek(int64_t Offset, SeekMethod Method) {
  const bool Success = TrySeek(Offset, Method);
  if (!Success && ReportErrors) ReportSeekError(Path);
  return Success;
}

int64_t FileObject::Tell() {
  FinishWrites();
  int64_t Position = 0;
  if (OsTellFile(Handle, Position)) return Position;
  if (ReportErrors) ReportSeekError(Path);
  return -1;
}

int64_t FileObject::GetLength() {
  // The guard is destroyed after the return value is computed: Tell yields the end position, and
  // then the old one is restored.
  FilePositionGuard Guard(*this);
  Seek(0, SEEK_FROM_END);
  return Tell();
}

uint8_t FileObject::ReadByte() {
  uint8_t Byte = 0;
  (void)Read(&Byte, 1);
  return Byte;
}

bool FileObject::Truncate() {
  FinishWrites();
  return OsTruncateFile(Handle);
}

bool FileObject::SetSize(int64_t Size) {
  // The position must be set first, because Truncate cuts the file wherever the position stands.
  if (!TrySeek(Size, SEEK_FROM_BEGIN)) return false;
  (void)Truncate();
  return Seek(0, SEEK_FROM_BEGIN);
}

void FileObject::SetTimes(const TimeValue* Modified, const TimeValue* Creation,
                          const TimeValue* Accessed) {
  FileTime Times[3];
  const TimeValue* Given[3] = {Modified, Creation, Accessed};
  const FileTime* Taking[3] = {};
  for (int I = 0; I < 3; I++)
    if (Given[I] != nullptr && Given[I]->HasValue() && Given[I]->ToFileTime(Times[I]))
      Taking[I] = &Times[I];
  FinishWrites();
  if (IsOpen()) OsSetFileTimes(Handle, Taking[0], Taking[1], Taking[2]);
}

bool FileObject::SetAttributes(uint32_t Attributes) {
  return WriteAttributes(Path, PathW, Attributes);
}

bool FileObject::IsCharOrPipe() const {
  return IsOpen() && OsIsCharOrPipe(Handle);
}

bool CloseAllFiles() {
  // While this is above 0, a Close that fails leaves its object in the table.
  CloseAllNesting++;
  bool Success = true;
  for (FileObject*& Slot : OpenFiles) {
    // A copy is needed because a successful Close empties the slot that the loop refers to.
    FileObject* File = Slot;
    if (File == nullptr) continue;
    // A report would end the run and lead back into this function. The flag stays clear
    // afterwards.
    File->ReportErrors = false;
    // Delete can succeed by removing the file although its close failed, so the slot is cleared by
    // this result and not by Close alone.
    const bool Done = File->Created && File->MayDelete ? File->Delete() : File->Close();
    if (Done)
      Slot = nullptr;
    else
      Success = false;
  }
  CloseAllNesting--;
  return Success;
}

FilePositionGuard::FilePositionGuard(FileObject& GuardedFile)
    : File(GuardedFile), Position(GuardedFile.Tell()), Serial(GuardedFile.CloseSerial) {}

FilePositionGuard::~FilePositionGuard() {
  // A Position of -1 means that Tell failed in the constructor and there is nothing to return to.
  if (File.CloseSerial == Serial && Position >= 0) File.Seek(Position, SEEK_FROM_BEGIN);
}
