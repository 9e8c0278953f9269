#pragma once
// FileObject: the file wrapper for the module's own file, other volumes, every output file
// and any file read whole. Every open FileObject is listed in OpenFiles, so that a fatal exit
// (TerminateRun) closes everything and removes output that was still being written.
//
// Names are given twice: a narrow name (ANSI code page on Windows, UTF-8 on Linux) and an
// optional wide (UTF-16) name; fs/platform.h says which one reaches the system. Names of
// 1024 units or more do not fit the path buffers and are refused: Open and Create fail.

#include "base/bounded_string.h"
#include "fs/file_time.h"

#include <cstdint>

// An OS file handle held portably: a Windows HANDLE or a POSIX descriptor.
using FileHandle = intptr_t;
constexpr FileHandle INVALID_FILE_HANDLE = -1;

// How Seek and TrySeek take their offset (the values of FILE_BEGIN, FILE_CURRENT, FILE_END).
enum SeekMethod : uint32_t { SEEK_FROM_BEGIN = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };

class FileObject {
public:
  FileObject() = default;
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;
  // A file that was created and is still open is removed (when MayDelete), any other open
  // file is closed: output that an extraction abandoned does not survive.
  virtual ~FileObject();

  // Opens an existing file for reading (and writing when Update). Shared (or ShareForWrite)
  // grants write sharing as well as read sharing. Never reports; on failure Handle, Path and
  // PathW keep their previous values. Clears Created either way.
  [[nodiscard]] bool Open(const char* Name, const WideChar* NameW = nullptr, bool Update = false,
                          bool Shared = false);
  // Open; on failure ReportOpenError(Name) and false (the run goes on).
  [[nodiscard]] bool OpenOrReport(const char* Name, const WideChar* NameW = nullptr);
  // Creates or truncates a file for reading and writing; sets Created.
  [[nodiscard]] bool Create(const char* Name, const WideChar* NameW = nullptr);
  // Create; on failure RecordExitCode(EXIT_CREATE_FAILED), ReportCreateError(Name) and false.
  [[nodiscard]] bool CreateOrReport(const char* Name, const WideChar* NameW = nullptr);

  // Closing a closed object succeeds. A failed close ends the run through ReportCloseError
  // unless ReportErrors is clear, so callers may ignore the result.
  bool Close();
  // Closes and removes the file; false when MayDelete is clear or the removal failed.
  bool Delete();

  // Bytes read (0 at the end of the file), or -1. A failure ends the run through
  // ReportReadError unless ReportErrors is clear. Never retried.
  [[nodiscard]] int32_t Read(void* Buffer, int32_t Size);
  // One system read; on devices and pipes a failed large read is tried once with 20000 bytes.
  [[nodiscard]] int32_t RawRead(void* Buffer, int32_t Size);
  // Writes the whole block. On failure asks AskRetryWrite: Retry writes the whole block again
  // from where it started, Cancel ends the run through ReportWriteError (exit code 5). With
  // ReportErrors clear a failed write goes unnoticed. With write-behind on, the block is
  // copied and written by the background thread, and a failure is asked about at a later
  // call on the file.
  void Write(const void* Data, uint32_t Size);
  // Write, always in the caller's thread (the write-behind queue's own retries).
  void WriteThrough(const void* Data, uint32_t Size);
  // Turns write-behind on for this file until it is closed: a large output goes on being
  // written while its caller produces the next block. Every other call on the file first
  // waits for the queued writes (FinishWrites). False when no background thread could be
  // started; writes then stay direct.
  bool StartWriteBehind();
  // Returns once every queued write is done, asking about a failed one as Write does.
  void FinishWrites();

  // On a closed object it succeeds and does nothing. Negative offsets from the current
  // position or the end are made absolute first.
  [[nodiscard]] bool TrySeek(int64_t Offset, SeekMethod Method);
  // TrySeek; a failure ends the run through ReportSeekError unless ReportErrors is clear.
  bool Seek(int64_t Offset, SeekMethod Method);
  // The position, or -1 (a failure ends the run through ReportSeekError unless ReportErrors
  // is clear).
  [[nodiscard]] int64_t Tell();
  // The length; the position is kept.
  [[nodiscard]] int64_t GetLength();
  // One byte; 0 when nothing could be read.
  [[nodiscard]] uint8_t ReadByte();
  // Ends the file at the current position.
  [[nodiscard]] bool Truncate();
  // The file then has exactly Size bytes and the position is at its start.
  [[nodiscard]] bool SetSize(int64_t Size);
  // Times that are null or not set are left alone; the result is ignored.
  void SetTimes(const TimeValue* Modified, const TimeValue* Created, const TimeValue* Accessed);
  // WriteAttributes(Path, PathW, Attributes).
  [[nodiscard]] bool SetAttributes(uint32_t Attributes);
  // True for a character device (a console, a terminal) or a pipe.
  [[nodiscard]] bool IsCharOrPipe() const;
  [[nodiscard]] bool IsOpen() const { return Handle != INVALID_FILE_HANDLE; }

  FileHandle Handle = INVALID_FILE_HANDLE;
  // Failures of Read, Write, Seek, Tell and Close go to the error reporters.
  bool ReportErrors = true;
  // Delete, the destructor and CloseAllFiles may remove the file.
  bool MayDelete = true;
  // Open grants write sharing as well as read sharing.
  bool ShareForWrite = false;
  // Made by Create; cleared by Open.
  bool Created = false;
  // Writes go through the write-behind queue (StartWriteBehind).
  bool WriteBehind = false;
  // The name given to the last Open that succeeded or the last Create; the reporters get it.
  PathBuffer Path;
  // Its wide twin; empty when none was given.
  WidePathBuffer PathW;
  // Incremented by every Close call (FilePositionGuard tells a reopened file by it).
  uint32_t CloseSerial = 0;
};

// Every open FileObject, in the first free slot (not entered when all are taken).
constexpr size_t MAX_OPEN_FILES = 256;
extern FileObject* OpenFiles[MAX_OPEN_FILES];

// Closes every file in OpenFiles silently and removes each created one still open whose
// MayDelete is set. True when every file was closed or removed. TerminateRun calls it (the
// first Open or Create registers it with RegisterCloseAllFiles).
bool CloseAllFiles();

// Restores the position of a file on leaving a scope, unless the file was closed (and
// possibly reopened as another file) in between.
class FilePositionGuard {
public:
  explicit FilePositionGuard(FileObject& File);
  ~FilePositionGuard();
  FilePositionGuard(const FilePositionGuard&) = delete;
  FilePositionGuard& operator=(const FilePositionGuard&) = delete;

private:
  FileObject& File;
  int64_t Position;
  uint32_t Serial;
};
