#pragma once
// The archive sink and data source over files of the file layer. A failed write goes through
// the file layer's reporters: the user is asked to retry, and Cancel ends the run with
// EXIT_WRITE_FAILED after removing the half-written archive. A failed read is returned.

#include "fs/file.h"
#include "pack/archive_sink.h"
#include "pack/byte_source.h"

#include <string>

class FileSink : public ArchiveSink {
public:
  // Appends to File, which is open for writing and positioned at its end.
  explicit FileSink(FileObject& Target);
  [[nodiscard]] bool Write(const uint8_t* Data, size_t Size) override;
  [[nodiscard]] bool WriteAt(uint64_t Position, const uint8_t* Data, size_t Size) override;
  [[nodiscard]] uint64_t End() const override { return EndPosition; }

private:
  FileObject& File;
  uint64_t EndPosition;
};

class FileSource : public ByteSource {
public:
  // Reads File from its current position; its ReportErrors is cleared so that a read error
  // comes back as -1 instead of ending the run.
  explicit FileSource(FileObject& Source);
  [[nodiscard]] int64_t Read(uint8_t* Buffer, size_t Size) override;
  [[nodiscard]] std::string ErrorText() const override;

private:
  FileObject& File;
};
