/*
 * Walks an archive block by block. RecognizeArchive finds the signature, reads the main header and
 * looks ahead for a comment; after that, callers alternate ReadBlockHeader, or the Find methods
 * built on it, with SkipToNextBlock. ReadBlockHeader gathers the bytes through a HeaderBuffer,
 * which hides decryption, decodes them into the header members, and works out NextBlockStart from
 * the declared sizes. These members are shared state that the next header overwrites. Failures
 * come back as a zero size or false, with the reason in LastFault.
 */
#include "archive/archive_reader.h"

#include "archive/entry_name.h"
#include "archive/header_crypto.h"
#include "base/byte_order.h"
#include "base/heap.h"
#include "base/report.h"
#include "fs/charset.h"
#include "fs/file_attributes.h"

#include <cstring>

namespace {

// Printed by FailHeader, which gives up on a header without relying on a name from it.
constexpr const char* UNKNOWN_NAME = "???";
// Appended to the name of a sub-block whose check failed, so that the exact comparisons in
// FindSubBlock and RecognizeArchive no longer match it.
constexpr const char* BROKEN_SUB_BLOCK_SUFFIX = "- ???";
constexpr uint32_t CANCEL_POLL_INTERVAL = 128;

#ifdef VEXLOR_FUZZING
// Fuzz builds take an encrypted header as it decrypts: mutations through a cipher never hit its
// check value, and the blocks behind it would stay out of the fuzzer's reach.
constexpr bool CHECK_ENCRYPTED_HEADERS = false;
#else
constexpr bool CHECK_ENCRYPTED_HEADERS = true;
#endif

// With 16-byte blocks, 7 becomes 16, 16 stays 16 and 0 stays 0.
size_t RoundUpToCipherBlock(size_t Size) {
  return (Size + CIPHER_BLOCK - 1) / CIPHER_BLOCK * CIPHER_BLOCK;
}

// Adds Extra to a file position; false when the sum would not be a valid position (beyond
// 2^63 - 1). Sizes come from the archive, so the sum must never wrap.
[[nodiscard]] bool AdvancePosition(int64_t& Position, uint64_t Extra) {
  // The negative test comes first because the unsigned subtraction relies on it. From INT64_MAX -
  // 10, an Extra of 10 is accepted and 11 refused; a refusal leaves Position unchanged.
  if (Position < 0 || Extra > uint64_t(INT64_MAX) - uint64_t(Position)) return false;
  Position = int64_t(uint64_t(Position) + Extra);
  return true;
}

} // namespace

// The bytes of one header as read, with a decoding cursor. Decoding never reads past the bytes
// obtained: a field that would extend beyond them reads the missing bytes as zero.
class ArchiveReader::HeaderBuffer {
public:
  // The storage is the reader's own array, emptied here for each header, so two buffers of one
  // reader must not be in use at once.
  HeaderBuffer(ArchiveReader& From, DynArray<uint8_t>& Storage, HeaderDecryptor* Decryptor,
               bool Encrypted)
      : Source(From), Bytes(Storage), Cipher(Decryptor), Decrypt(Encrypted) {
    Bytes.Clear();
  }

  // Adds N header bytes. Encrypted headers are read in whole cipher blocks: bytes decrypted
  // but not yet counted are used first.
  void Read(size_t N) {
    if (!Decrypt) {
      DataSize += ReadFromFile(N);
      return;
    }
    // Say blocks are 16 bytes and the header 30. Read(7) fetches 16 and leaves 9 pending; Read(23)
    // then needs 14 more, fetches 16, and ends with DataSize 30 and 32 bytes held. The 2 left over
    // are padding.
    const size_t Pending = Bytes.Size() > DataSize ? Bytes.Size() - DataSize : 0;
    if (N <= Pending) {
      DataSize += N;
      return;
    }
    const size_t Start = Bytes.Size();
    const size_t Got = ReadFromFile(RoundUpToCipherBlock(N - Pending));
    // Without a cipher the bytes stay as read. After a short read only the whole blocks are
    // decrypted.
    if (Cipher != nullptr)
      (void)Cipher->DecryptBlocks(Bytes.Begin() + Start, Got / CIPHER_BLOCK * CIPHER_BLOCK);
    // A short read still counts all N, so DataSize can exceed the bytes held; Limit and Check clip
    // it. When nothing arrives the count stays put, which lets ReadBlockHeader recognise the end
    // of the file by a zero HeaderBytes.
    if (Got != 0) DataSize += N;
  }

  uint8_t Get1() {
    // The cursor advances even past the end, so later fields keep their offsets and also read as
    // zero.
    const uint8_t Value = Position < Limit() ? Bytes[Position] : 0;
    Position++;
    return Value;
  }
  uint16_t Get2() {
    uint8_t Raw[2];
    GetBytes(Raw, sizeof Raw);
    return ReadLe16(Raw);
  }
  uint32_t Get4() {
    uint8_t Raw[4];
    GetBytes(Raw, sizeof Raw);
    return ReadLe32(Raw);
  }
  void GetBytes(uint8_t* Out, size_t N) {
    // Position may already lie beyond the limit, where a plain subtraction would wrap.
    const size_t Available = Position < Limit() ? Limit() - Position : 0;
    const size_t Copied = N < Available ? N : Available;
    if (Copied != 0) std::memcpy(Out, Bytes.Begin() + Position, Copied);
    std::memset(Out + Copied, 0, N - Copied);
    Position += N;
  }

  // The check value over the bytes from the type byte up to the read position, or over every
  // header byte obtained.
  [[nodiscard]] uint16_t Check(bool UpToPosition) const {
    // Both possible ends can lie beyond the bytes held, the cursor after zero-filled fields and
    // DataSize after a short encrypted read.
    size_t End = UpToPosition ? Position : DataSize;
    if (End > Bytes.Size()) End = Bytes.Size();
    return HeaderCheckValue(Bytes.Begin(), End);
  }

  [[nodiscard]] size_t HeaderBytes() const { return DataSize; }
  // Exceeds HeaderBytes by the padding of the last cipher block; ReadBlockHeader needs the
  // difference to locate the next block.
  [[nodiscard]] size_t BytesRead() const { return Bytes.Size(); }

private:
  [[nodiscard]] size_t Limit() const { return DataSize < Bytes.Size() ? DataSize : Bytes.Size(); }

  // Grows the array by N, then cuts it back to what arrived. A failed read, reported as a negative
  // count, adds nothing.
  size_t ReadFromFile(size_t N) {
    const size_t Start = Bytes.Size();
    Bytes.Add(N);
    const int32_t Got = Source.Read(Bytes.Begin() + Start, int32_t(N));
    const size_t Count = Got > 0 ? size_t(Got) : 0;
    Bytes.Resize(Start + Count);
    return Count;
  }

  ArchiveReader& Source;
  DynArray<uint8_t>& Bytes;
  HeaderDecryptor* Cipher;
  bool Decrypt;
  // Header bytes asked for and counted, without cipher padding.
  size_t DataSize = 0;
  size_t Position = 0;
};

// Options is held by reference, since ArchiveOptions cannot be copied: the caller's object must
// outlive the reader, and a password the user enters is stored in it.
ArchiveReader::ArchiveReader(ArchiveOptions* GivenOptions)
    : Options(GivenOptions != nullptr ? *GivenOptions : DefaultOptions) {
  ShareForWrite = Options.ShareForWrite;
  MainHeader.BlockType = MAIN_BLOCK;
  MainHeader.HeaderSize = MAIN_HEADER_SIZE;
}

ArchiveReader::~ArchiveReader() = default;

// On failure the file is closed again and the caller goes on, unlike CheckArchive, which ends the
// run.
bool ArchiveReader::OpenChecked(const char* Name, const WideChar* NameW) {
  if (!OpenOrReport(Name, NameW)) return false;
  if (!RecognizeArchive(false)) {
    // A failed encrypted header has said why already (message 112).
    if (LastFault != ReaderFault::ENCRYPTED_CHECK) ReportError("%s", LoadMessage(MSG_NOT_ARCHIVE));
    Close();
    return false;
  }
  return true;
}

void ArchiveReader::CheckArchive(bool TolerateDamagedMain) {
  if (RecognizeArchive(TolerateDamagedMain)) return;
  if (LastFault == ReaderFault::ENCRYPTED_CHECK) TerminateRun(EXIT_BAD_DATA);
  ReportError("%s", LoadMessage(MSG_NOT_ARCHIVE));
  TerminateRun(EXIT_FATAL);
}

// Searches one window from the current position. On success SignaturePos is set and the file
// stands just behind the signature, where the main header starts.
bool ArchiveReader::FindSignature() {
  uint8_t* Window = static_cast<uint8_t*>(AllocateMemory(SEARCH_WINDOW));
  if (Window == nullptr) ReportMemoryError();
  const int64_t Start = Tell();
  const int32_t Got = Read(Window, int32_t(SEARCH_WINDOW - 16));
  uint8_t Signature[SIGNATURE_SIZE];
  MakeSignature(Signature);
  bool Found = false;
  // A stub's bytes rarely equal the signature's first one: memchr skips to each candidate.
  const uint8_t* At = Window;
  // One past the last place where a whole signature fits: with 100 bytes read and a 7-byte
  // signature, offsets 0 to 93 are tried. A short or failed read makes the range empty.
  const uint8_t* const End =
      Got >= int32_t(SIGNATURE_SIZE) ? Window + Got - SIGNATURE_SIZE + 1 : At;
  while (At < End) {
    At = static_cast<const uint8_t*>(std::memchr(At, Signature[0], size_t(End - At)));
    if (At == nullptr) break;
    if (std::memcmp(At, Signature, SIGNATURE_SIZE) == 0) {
      SignaturePos = uint32_t(Start + (At - Window));
      Seek(SignaturePos, SEEK_FROM_BEGIN);
      // Reading the signature again moves the file behind it. This overwrites the window, so the
      // search cannot continue afterwards.
      Found = Read(Window, int32_t(SIGNATURE_SIZE)) == int32_t(SIGNATURE_SIZE);
      break;
    }
    At++;
  }
  FreeMemory(Window);
  return Found;
}

// Expects the file at its start, because a match on the first bytes sets SignaturePos to 0.
bool ArchiveReader::RecognizeArchive(bool TolerateDamagedMain) {
  // Must be cleared before the main header is read: a value left from an earlier archive could
  // make ReadBlockHeader decrypt plain bytes.
  HeadersEncrypted = false;
  LastFault = ReaderFault::NONE;
  uint8_t Start[SIGNATURE_SIZE];
  if (Read(Start, int32_t(SIGNATURE_SIZE)) != int32_t(SIGNATURE_SIZE)) {
    LastFault = ReaderFault::SHORT_FILE;
    return false;
  }
  SignaturePos = 0;
  if (!IsSignature(Start) && !FindSignature()) {
    LastFault = ReaderFault::NO_SIGNATURE;
    return false;
  }

  const size_t MainSize = ReadBlockHeader();
  SkipToNextBlock();
  if (MainSize == 0) {
    LastFault = ReaderFault::MAIN_UNREADABLE;
    return false;
  }
  // The damage is reported even when it is tolerated, unless the reader is silent; the flags are
  // then used as they were read.
  if (ComputedCheck != MainHeader.HeaderCheck) {
    if (!Silent) ReportError("%s", LoadMessage(MSG_MAIN_HEADER_CORRUPT));
    if (!TolerateDamagedMain) {
      LastFault = ReaderFault::MAIN_CHECK;
      return false;
    }
  }
  IsSolid = (MainHeader.Flags & MAIN_SOLID) != 0;
  HasComment = (MainHeader.Flags & MAIN_OLD_COMMENT) != 0;
  // From here on ReadBlockHeader decrypts, including in the look-ahead for the comment below,
  // which may therefore ask for the password.
  HeadersEncrypted = (MainHeader.Flags & MAIN_HEADERS_ENCRYPTED) != 0;
  if (MainHeader.EncryptionVersion > MAX_ENCRYPTION_VERSION) {
    if (!Silent) RecordExitCode(EXIT_WARNING);
    LastFault = ReaderFault::ENCRYPTION_VERSION;
    return false;
  }

  // The comment sub-block, when there is one, comes before the first entry.
  {
    FilePositionGuard Guard(*this);
    // The look-ahead overwrites both block positions, so they are put back for the caller's walk
    // from the first block. CurrentBlockType, SubHeader and LastFault keep what the look-ahead
    // left.
    const int64_t SavedStart = BlockStart;
    const int64_t SavedNext = NextBlockStart;
    // Stops at the first block that is not a sub-block, so a comment placed later does not set
    // HasComment.
    while (ReadBlockHeader() != 0 && CurrentBlockType == SUB_BLOCK) {
      if (std::strcmp(SubHeader.Name, SUB_COMMENT) == 0) HasComment = true;
      SkipToNextBlock();
    }
    BlockStart = SavedStart;
    NextBlockStart = SavedNext;
  }
  // An encrypted header that failed its check (wrong password) has closed the file: the
  // archive cannot be read, and every caller would otherwise work on a closed file.
  return IsOpen();
}

// The password is asked for once and kept in Options; the key is prepared again for each header,
// because each brings its own salt. Returns false when no password can be had, which includes an
// empty answer.
bool ArchiveReader::ObtainHeaderKey(uint8_t* Salt) {
  if (Options.Password.Empty()) {
    if (Options.AskHeaderPassword == nullptr ||
        !Options.AskHeaderPassword(Path, Options.Password) || Options.Password.Empty())
      return false;
  }
  HeaderDecryptor* Cipher = ActiveHeaderDecryptor();
  if (Cipher != nullptr)
    Cipher->PrepareKey(Options.Password, Salt,
                       MainHeader.EncryptionVersion >= PRESERVING_ENCRYPTION_VERSION);
  return true;
}

// Returns 0 so that ReadBlockHeader can return the call directly. Silent suppresses the message
// and exit code, but BrokenHeader and LastFault are set regardless.
size_t ArchiveReader::FailHeader(ReaderFault Fault) {
  BrokenHeader = true;
  if (!Silent) {
    ReportError(LoadMessage(MSG_FILE_HEADER_CORRUPT), UNKNOWN_NAME);
    RecordExitCode(EXIT_BAD_DATA);
  }
  LastFault = Fault;
  return 0;
}

// Closing the file stops every later ReadBlockHeader at once, as the same password would be used
// for the headers that follow. Silent has no effect here.
size_t ArchiveReader::FailEncryptedCheck() {
  ReportError(LoadMessage(MSG_CRC_FAILED_ENCRYPTED), Path.Data());
  Close();
  BrokenHeader = true;
  RecordExitCode(EXIT_BAD_DATA);
  LastFault = ReaderFault::ENCRYPTED_CHECK;
  return 0;
}

// Returns the header's size without salt or padding, or 0 at the end or on failure. An entry that
// fails its check still returns its size, with BrokenHeader and LastFault set. The file is left
// behind the header bytes read, not at the next block, so callers need SkipToNextBlock to go on.
size_t ArchiveReader::ReadBlockHeader() {
  // Reset even when the file is closed, so a caller that wants the fault of a failed header must
  // look before calling again.
  LastFault = ReaderFault::NONE;
  if (!IsOpen()) return 0;
  // Kept for the end-of-file test below, which asks where the previous block said this one would
  // start.
  const int64_t PreviousNext = NextBlockStart;
  BlockStart = Tell();
  // The signature and main header stay plain in an encrypted archive; headers from this offset on
  // are each preceded by a salt.
  const bool Decrypt =
      HeadersEncrypted && BlockStart >= int64_t(SignaturePos) + int64_t(FIRST_ENCRYPTED_OFFSET);
  if (Decrypt) {
    uint8_t Salt[SALT_SIZE];
    if (Read(Salt, int32_t(SALT_SIZE)) != int32_t(SALT_SIZE)) {
      LastFault = ReaderFault::SALT_MISSING;
      return 0;
    }
    if (!ObtainHeaderKey(Salt)) {
      Close();
      TerminateRun(EXIT_CANCELLED);
    }
  }

  HeaderBuffer Buffer(*this, Bytes, Decrypt ? ActiveHeaderDecryptor() : nullptr, Decrypt);
  Buffer.Read(COMMON_HEADER_SIZE);
  if (Buffer.HeaderBytes() == 0) {
    const int64_t Length = GetLength();
    // In a file of 1000 bytes, a previous block that claims to end at 1200 means a truncated
    // archive and is reported; one that ends at exactly 1000 is the ordinary end.
    if (BlockStart > Length || PreviousNext > Length) {
      if (!Silent) {
        ReportError("%s", LoadMessage(MSG_UNEXPECTED_END));
        RecordExitCode(EXIT_WARNING);
      }
      LastFault = ReaderFault::PAST_END_OF_FILE;
    } else {
      LastFault = ReaderFault::END_OF_FILE;
    }
    return 0;
  }

  CurrentHeader.HeaderCheck = Buffer.Get2();
  CurrentHeader.BlockType = Buffer.Get1();
  CurrentHeader.Flags = Buffer.Get2();
  CurrentHeader.HeaderSize = Buffer.Get2();
  const CommonHeader& Common = CurrentHeader;
  // This test must precede the reads below, where HeaderSize - COMMON_HEADER_SIZE would wrap for a
  // smaller size.
  if (Common.HeaderSize < COMMON_HEADER_SIZE) {
    // Under a wrong password the size field is random, and falls below 7 about once in 9,000
    // tries: that is the wrong password the check would have found, not a corrupt header.
    if (Decrypt && CHECK_ENCRYPTED_HEADERS && Common.HeaderCheck != Buffer.Check(false))
      return FailEncryptedCheck();
    return FailHeader(ReaderFault::HEADER_SIZE);
  }

  // An old-style comment is counted in the size of the header that holds it. Just the leading
  // fields are read here, while NextBlockStart still uses the full size and so passes over the
  // comment.
  if (Common.BlockType == COMMENT_BLOCK ||
      (Common.BlockType == MAIN_BLOCK && (Common.Flags & MAIN_OLD_COMMENT) != 0))
    Buffer.Read(OLD_COMMENT_READ);
  else
    Buffer.Read(Common.HeaderSize - COMMON_HEADER_SIZE);

  // Starts from the declared size, not the bytes read; packed data, padding and salt are added
  // further down. A failed addition is remembered in PositionValid and reported at the end.
  NextBlockStart = BlockStart;
  bool PositionValid = AdvancePosition(NextBlockStart, Common.HeaderSize);

  switch (Common.BlockType) {
  case MAIN_BLOCK:
    static_cast<CommonHeader&>(MainHeader) = Common;
    (void)Buffer.Get2();
    (void)Buffer.Get4();
    // The two reads above step over fields that are not kept, to reach the version byte. Zero
    // replaces the version of a main header read earlier.
    MainHeader.EncryptionVersion = 0;
    if ((Common.Flags & MAIN_HAS_ENCRYPTION_VERSION) != 0 && (Common.Flags & MAIN_OLD_COMMENT) == 0)
      MainHeader.EncryptionVersion = Buffer.Get1();
    break;
  case END_BLOCK:
    // A fresh object, so that a field the flags declare absent does not keep a value from an
    // earlier end block.
    EndBlock = EndHeader();
    EndBlock.EndFlags = Common.Flags;
    if ((Common.Flags & END_DATA_CRC) != 0) EndBlock.ArchiveDataCrc = Buffer.Get4();
    if ((Common.Flags & END_VOLUME_NUMBER) != 0) EndBlock.VolumeNumber = Buffer.Get2();
    break;
  case FILE_BLOCK:
  case SUB_BLOCK: {
    const bool IsFile = Common.BlockType == FILE_BLOCK;
    EntryHeader& Entry = IsFile ? FileHeader : SubHeader;
    DecodeEntry(Buffer, Entry, IsFile);
    PositionValid = PositionValid && AdvancePosition(NextBlockStart, Entry.PackedSize);
    // With FILE_PARTIAL_CHECK the check value covers the bytes up to the cursor, so this must
    // directly follow DecodeEntry, before anything else is read from the buffer.
    if (Buffer.Check((Entry.Flags & FILE_PARTIAL_CHECK) != 0) != Entry.HeaderCheck) {
      if (!IsFile) Entry.Name.Append(BROKEN_SUB_BLOCK_SUFFIX);
      BrokenHeader = true;
      LastFault = ReaderFault::ENTRY_CHECK;
      if (!Silent) {
        RecordExitCode(EXIT_WARNING);
        ReportError(LoadMessage(MSG_FILE_HEADER_CORRUPT), OemToAnsiStatic(Entry.Name));
      }
    }
    break;
  }
  default:
    // Blocks not decoded here can still be passed over: if the flag is set, the first field after
    // the common header is the size of their data.
    if ((Common.Flags & DATA_SIZE_FLAG) != 0)
      PositionValid = PositionValid && AdvancePosition(NextBlockStart, Buffer.Get4());
    break;
  }

  // RecognizeArchive compares this with the main header's stored value; the switch itself does not
  // check main headers.
  ComputedCheck = Buffer.Check(false);
  CurrentBlockType = Common.BlockType;

  if (Decrypt) {
    // BlockStart lies before the salt, and the padding is not in HeaderSize, so both are added. A
    // 30-byte header read as 32, with an 8-byte salt and 100 bytes of data, puts the next block at
    // BlockStart + 140.
    const size_t Padding =
        Buffer.BytesRead() > Buffer.HeaderBytes() ? Buffer.BytesRead() - Buffer.HeaderBytes() : 0;
    PositionValid = PositionValid && AdvancePosition(NextBlockStart, Padding + SALT_SIZE);
    if (CHECK_ENCRYPTED_HEADERS && Common.HeaderCheck != ComputedCheck &&
        !AcceptEncryptedMismatch())
      return FailEncryptedCheck();
  }

  // Loops that follow NextBlockStart rely on it moving forward; without this test they might never
  // end.
  if (!PositionValid || NextBlockStart <= BlockStart) return FailHeader(ReaderFault::NOT_FORWARD);
  return Buffer.HeaderBytes();
}

// An encrypted end header may fail its check when the archive ends in zeros; it is accepted
// when it allows that and the 7 bytes before the position are zero.
bool ArchiveReader::AcceptEncryptedMismatch() {
  if (CurrentHeader.BlockType != END_BLOCK || (CurrentHeader.Flags & END_ZERO_TAIL) == 0)
    return false;
  // The bytes are read from behind the current position, and the caller goes on from where it was.
  FilePositionGuard Guard(*this);
  const int64_t Position = Tell();
  if (Position < int64_t(COMMON_HEADER_SIZE)) return false;
  uint8_t Tail[COMMON_HEADER_SIZE];
  Seek(Position - int64_t(COMMON_HEADER_SIZE), SEEK_FROM_BEGIN);
  if (Read(Tail, int32_t(sizeof Tail)) != int32_t(sizeof Tail)) return false;
  for (const uint8_t Byte : Tail)
    if (Byte != 0) return false;
  return true;
}

// The Get calls follow the order of the fields in the header and cannot be rearranged. Entry is
// reused from block to block, so every optional part is either read or cleared.
void ArchiveReader::DecodeEntry(HeaderBuffer& Buffer, EntryHeader& Entry, bool IsFile) {
  static_cast<CommonHeader&>(Entry) = CurrentHeader;
  const uint32_t PackedLow = Buffer.Get4();
  const uint32_t UnpackedLow = Buffer.Get4();
  Entry.HostSystem = Buffer.Get1();
  Entry.DataCrc = Buffer.Get4();
  Entry.DosTime = Buffer.Get4();
  Entry.UnpackVersion = Buffer.Get1();
  Entry.Method = Buffer.Get1();
  Entry.NameLength = Buffer.Get2();
  Entry.Attributes = Buffer.Get4();
  // The high halves come after the attributes, apart from the low ones. High 1 with low 0 gives 4
  // GiB. The marker for an unrecorded size is honoured only in the 32-bit form.
  if ((Entry.Flags & FILE_LARGE) != 0) {
    const uint32_t PackedHigh = Buffer.Get4();
    const uint32_t UnpackedHigh = Buffer.Get4();
    Entry.PackedSize = (uint64_t(PackedHigh) << 32) | PackedLow;
    Entry.UnpackedSize = (uint64_t(UnpackedHigh) << 32) | UnpackedLow;
  } else {
    Entry.PackedSize = PackedLow;
    Entry.UnpackedSize =
        UnpackedLow == SIZE_NOT_RECORDED ? UNRECORDED_UNPACKED_SIZE : uint64_t(UnpackedLow);
  }

  // The name field, terminated; a field longer than MAX_NAME_FIELD is not supported and the
  // fields after it are read as if it ended there.
  uint8_t Field[MAX_NAME_FIELD + 1];
  const size_t FieldSize = Entry.NameLength < MAX_NAME_FIELD ? Entry.NameLength : MAX_NAME_FIELD;
  Buffer.GetBytes(Field, FieldSize);
  Field[FieldSize] = 0;

  Entry.SubBlockData.Clear();
  if (!IsFile) {
    // What the fixed part, name, salt and high size halves leave over belongs to the sub-block.
    // With a 50-byte header, 32 fixed bytes, a 3-byte name and an 8-byte salt, 7 remain. The
    // arithmetic is signed, so inconsistent sizes give a negative result and no data.
    int64_t DataSize = int64_t(Entry.HeaderSize) - int64_t(ENTRY_FIXED_SIZE) - Entry.NameLength;
    if ((Entry.Flags & FILE_SALT) != 0) DataSize -= int64_t(SALT_SIZE);
    if ((Entry.Flags & FILE_LARGE) != 0) DataSize -= 8;
    if (DataSize > 0) {
      Entry.SubBlockData.Resize(size_t(DataSize));
      Buffer.GetBytes(Entry.SubBlockData.Begin(), size_t(DataSize));
    }
  }

  const char* Narrow = reinterpret_cast<const char*>(Field);
  Entry.Name.Assign(Narrow);
  Entry.WideName.Clear();
  if (IsFile && (Entry.Flags & FILE_WIDE_NAME) != 0) {
    // A zero inside the field separates the narrow name from the encoded wide one: for "abc",
    // zero, then 5 bytes, NarrowSize is 3 and the encoded part is the 5 bytes from offset 4.
    const size_t NarrowSize = std::strlen(Narrow);
    if (NarrowSize == FieldSize) {
      // No zero byte: the whole field is UTF-8; the narrow name is its OEM form.
      Utf8ToWide(Narrow, Entry.WideName.Data(), NAME_CAPACITY);
      char Ansi[NAME_CAPACITY];
      if (!ToNarrow(Entry.WideName, Ansi, sizeof Ansi)) Ansi[0] = 0;
      AnsiToOem(Ansi, Entry.Name.Data(), NAME_CAPACITY);
    } else {
      DecodeWideName(Field, FieldSize, Field + NarrowSize + 1, FieldSize - NarrowSize - 1,
                     Entry.WideName.Data(), NAME_CAPACITY);
    }
    // With no wide name decoded, the flag is dropped so that it does not promise one.
    if (Entry.WideName.Empty()) Entry.Flags &= uint16_t(~FILE_WIDE_NAME);
  }
  if (IsFile) {
    for (char* P = Entry.Name.Data(); *P != 0; P = NextChar(P))
      if (*P == '/') *P = '\\';
    for (WideChar* P = Entry.WideName.Data(); *P != 0; P++)
      if (*P == u'/') *P = u'\\';
    // Older entries show a folder by its attribute alone; setting the flag lets IsFolderEntry
    // recognise them. This must come before the foreign-host step, which overwrites the attributes
    // according to the flag.
    if (Entry.UnpackVersion < FIRST_FOLDER_FLAG_VERSION &&
        (Entry.Attributes & ATTRIBUTE_DIRECTORY) != 0)
      Entry.Flags |= FILE_FOLDER;
    if (Entry.HostSystem >= HOST_FIRST_FOREIGN)
      Entry.Attributes =
          (Entry.Flags & FILE_WINDOW_MASK) == FILE_FOLDER ? ATTRIBUTE_DIRECTORY : ATTRIBUTE_ARCHIVE;
  }

  if ((Entry.Flags & FILE_SALT) != 0)
    Buffer.GetBytes(Entry.Salt, SALT_SIZE);
  else
    std::memset(Entry.Salt, 0, SALT_SIZE);

  // The base value; an extended time below can add an odd second and a fraction to it.
  Entry.ModTime.FromDosTime(Entry.DosTime);
  Entry.CreateTime.Clear();
  Entry.AccessTime.Clear();
  Entry.ArchivalTime.Clear();
  if ((Entry.Flags & FILE_EXT_TIME) == 0) return;
  const uint16_t TimeFlags = Buffer.Get2();
  TimeValue* const Slots[EXT_TIME_SLOTS] = {&Entry.ModTime, &Entry.CreateTime, &Entry.AccessTime,
                                            &Entry.ArchivalTime};
  for (int Slot = 0; Slot < EXT_TIME_SLOTS; Slot++) {
    const unsigned Nibble = ExtTimeNibble(TimeFlags, Slot);
    if ((Nibble & EXT_TIME_PRESENT) == 0) continue;
    TimeValue& Time = *Slots[Slot];
    // The DOS form of the modification time was in the fixed part; the other times bring their own
    // here.
    if (Slot != TIME_MODIFIED) Time.FromDosTime(Buffer.Get4());
    // DOS times count in steps of two seconds, so the odd one is carried by this bit.
    if ((Nibble & EXT_TIME_ODD_SECOND) != 0) Time.Second++;
    const unsigned Count = Nibble & EXT_TIME_BYTES_MASK;
    // Stored bytes fill a 24-bit value from the top: one byte is shifted by 16, two by 8 and 16,
    // three by 0, 8 and 16. Omitted low bytes count as zero.
    uint32_t Fraction = 0;
    for (unsigned J = 0; J < Count; J++)
      Fraction |= uint32_t(Buffer.Get1()) << (8 * (J + 3 - Count));
    Time.Fraction = int32_t(Fraction);
  }
}

void ArchiveReader::SkipToNextBlock() {
  Seek(NextBlockStart, SEEK_FROM_BEGIN);
}

// Begins with the block at the current position. On a match the file is not moved on, so a
// repeated search needs SkipToNextBlock first or it starts inside the block just found.
size_t ArchiveReader::FindBlock(uint8_t Type) {
  for (uint32_t Count = 1;; Count++) {
    const size_t Size = ReadBlockHeader();
    if (Size == 0 || (CurrentBlockType == END_BLOCK && Type != END_BLOCK)) return 0;
    if (Count % CANCEL_POLL_INTERVAL == 0) PollUserCancel();
    if (CurrentBlockType == Type) return Size;
    SkipToNextBlock();
  }
}

// Like FindBlock, stops at the end block, and leaves the header found in SubHeader.
size_t ArchiveReader::FindSubBlock(const char* Name) {
  for (;;) {
    const size_t Size = ReadBlockHeader();
    if (Size == 0 || CurrentBlockType == END_BLOCK) return 0;
    if (CurrentBlockType == SUB_BLOCK && std::strcmp(SubHeader.Name, Name) == 0) return Size;
    SkipToNextBlock();
  }
}

bool ArchiveReader::IsFolderEntry() const {
  // The whole masked field is compared, since a file can have some of these bits set.
  return (FileHeader.Flags & FILE_WINDOW_MASK) == FILE_FOLDER;
}

bool ArchiveReader::IsLabelEntry() const {
  // The host is tested first because attributes from other systems need not use this bit for a
  // label.
  return FileHeader.HostSystem <= HOST_LAST_DOS_FORM &&
         (FileHeader.Attributes & LABEL_ATTRIBUTE) != 0;
}

void ArchiveReader::FixAttributes() {
  if (FileHeader.HostSystem >= HOST_UNIX)
    FileHeader.Attributes = IsFolderEntry() ? ATTRIBUTE_DIRECTORY : ATTRIBUTE_ARCHIVE;
}
