/*
 * Adapts file objects to the archive's sink and source; the sink tracks the end position itself,
 * appends there and can overwrite earlier bytes.
 */
#include "pack/file_sink.h"

namespace {
// Writes go to the file layer in pieces it can take in one call.
constexpr size_t WRITE_PIECE = 1u << 30;
} // namespace

FileSink::FileSink(FileObject& Target) : File(Target), EndPosition(uint64_t(Target.Tell())) {}

bool FileSink::Write(const uint8_t* Data, size_t Size) {
  while (Size > 0) {
    const size_t Piece = Size < WRITE_PIECE ? Size : WRITE_PIECE;
    File.Write(Data, uint32_t(Piece));
    Data += Piece;
    Size -= Piece;
    EndPosition += Piece;
  }
  return File.IsOpen();
}

bool FileSink::WriteAt(uint64_t Position, const uint8_t* Data, size_t Size) {
  // Subtracting only after the first test avoids wrapping: with an end of 100, position 90 takes
  // 10 bytes but not 11.
  if (Position > EndPosition || Size > EndPosition - Position) return false;
  if (!File.Seek(int64_t(Position), SEEK_FROM_BEGIN)) return false;
  File.Write(Data, uint32_t(Size));
  // Write appends at the current position, so it must be back at the end.
  return File.Seek(int64_t(EndPosition), SEEK_FROM_BEGIN);
}

FileSource::FileSource(FileObject& Source) : File(Source) {
  File.ReportErrors = false;
}

int64_t FileSource::Read(uint8_t* Buffer, size_t Size) {
  const int32_t Chunk = Size < (1u << 30) ? int32_t(Size) : int32_t(1u << 30);
  return File.Read(Buffer, Chunk);
}

std::string FileSource::ErrorText() const {
  return std::string("cannot read ") + File.Path.Data();
}
