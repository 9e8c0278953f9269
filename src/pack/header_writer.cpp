/*
 * Serialises archive block headers into byte vectors. The header builders append their fields in
 * stream order behind a common start from StartHeader, and hand the result to FinishHeader, which
 * fills in the size and check value once the length is known. BuildEntryHeader takes its name
 * bytes from BuildNameField, and BuildMainHeader embeds a comment block made by BuildOtherBlock.
 * An empty vector from a header builder means that the header would not fit its 16-bit fields, so
 * callers must test for it before writing.
 */
#include "pack/header_writer.h"

#include "base/byte_order.h"
#include "pack/name_encoding.h"

#include <utility>

namespace {

void Put1(std::vector<uint8_t>& Out, uint32_t V) {
  Out.push_back(uint8_t(V));
}
// Keeps only the low 16 bits of V, so callers check any value that could be larger.
void Put2(std::vector<uint8_t>& Out, uint32_t V) {
  uint8_t B[2];
  WriteLe16(B, uint16_t(V));
  Out.insert(Out.end(), B, B + 2);
}
void Put4(std::vector<uint8_t>& Out, uint32_t V) {
  uint8_t B[4];
  WriteLe32(B, V);
  Out.insert(Out.end(), B, B + 4);
}

// Starts a header: room for the check value, the type, the flags and a size to fill in.
std::vector<uint8_t> StartHeader(uint8_t Type, uint16_t Flags) {
  std::vector<uint8_t> Out;
  // The check value and the size are zero placeholders. With the type and flags they make 2 + 1 +
  // 2 + 2 = 7 bytes.
  Put2(Out, 0);
  Put1(Out, Type);
  Put2(Out, Flags);
  Put2(Out, 0);
  return Out;
}

// Fills in HeaderSize and the check value over the first CheckedSize bytes. Returns the header,
// or nothing when it is larger than HeaderSize can say.
std::vector<uint8_t> FinishHeader(std::vector<uint8_t> Header, size_t HeaderSize,
                                  size_t CheckedSize, bool BreakCheck) {
  // HeaderSize may exceed Header.size(): BuildMainHeader counts a comment block that it appends
  // only afterwards.
  if (HeaderSize > MAX_HEADER_SIZE || Header.size() < COMMON_HEADER_SIZE) return {};
  // The size lies within the checked bytes, so it has to be in place before the check value is
  // computed.
  WriteLe16(Header.data() + OFFSET_HEADER_SIZE, uint16_t(HeaderSize));
  uint16_t Check = HeaderCheckValue(Header.data(), CheckedSize);
  if (BreakCheck) Check ^= 0x5A5A;
  WriteLe16(Header.data() + OFFSET_HEADER_CHECK, Check);
  return Header;
}

// Counts the bytes left of a 24-bit fraction once its low zero bytes are dropped: 0x123456 gives
// 3, 0x123400 gives 2, 0x120000 gives 1 and 0 gives 0.
unsigned FractionBytes(uint32_t Fraction) {
  Fraction &= 0xFFFFFF;
  if (Fraction == 0) return 0;
  if ((Fraction & 0xFF) != 0) return 3;
  return (Fraction & 0xFF00) != 0 ? 2 : 1;
}

bool HasExtTimes(const EntryFields& Fields) {
  for (const StoredTime& Time : Fields.Times)
    if (Time.Present) return true;
  return false;
}

} // namespace

std::vector<uint8_t> BuildNameField(const EntryFields& Fields) {
  std::vector<uint8_t> Field;
  switch (Fields.Form) {
  case NameForm::OEM:
    Field.assign(Fields.Name.begin(), Fields.Name.end());
    break;
  case NameForm::UTF8: {
    const std::string Utf8 = WideToUtf8(Fields.WideName);
    Field.assign(Utf8.begin(), Utf8.end());
    break;
  }
  case NameForm::ENCODED_WIDE: {
    Field.assign(Fields.Name.begin(), Fields.Name.end());
    // Both wide forms get the same FILE_WIDE_NAME flag, so this zero byte is what tells the
    // encoded form from UTF-8.
    Field.push_back(0);
    const std::vector<uint8_t> Encoded = EncodeWideName(Fields.Name, Fields.WideName);
    Field.insert(Field.end(), Encoded.begin(), Encoded.end());
    break;
  }
  }
  return Field;
}

// An unpacked size equal to SIZE_NOT_RECORDED already needs the wide form, because in 32 bits
// alone it would read as the marker. A packed size of exactly 0xFFFFFFFF still fits.
bool NeedsLargeSizes(const EntryFields& Fields) {
  return Fields.ForceLarge || Fields.PackedSize > 0xFFFFFFFF ||
         (!Fields.SizeNotRecorded && Fields.UnpackedSize >= SIZE_NOT_RECORDED);
}

std::vector<uint8_t> BuildEntryHeader(const EntryFields& Fields) {
  const std::vector<uint8_t> Name = BuildNameField(Fields);
  if (Name.size() > 0xFFFF) return {};
  const bool Large = NeedsLargeSizes(Fields);
  // The derived bits are only ever added. A caller that sets FILE_LARGE itself with small sizes
  // would announce halves that are not written below.
  uint16_t Flags = uint16_t(Fields.Flags | FILE_ALWAYS);
  if (Large) Flags |= FILE_LARGE;
  if (Fields.Form != NameForm::OEM) Flags |= FILE_WIDE_NAME;
  if (Fields.HasSalt) Flags |= FILE_SALT;
  if (HasExtTimes(Fields)) Flags |= FILE_EXT_TIME;

  std::vector<uint8_t> H = StartHeader(Fields.Type, Flags);
  Put4(H, uint32_t(Fields.PackedSize));
  Put4(H, Fields.SizeNotRecorded ? SIZE_NOT_RECORDED : uint32_t(Fields.UnpackedSize));
  Put1(H, Fields.HostSystem);
  Put4(H, Fields.DataCrc);
  Put4(H, Fields.DosTime);
  Put1(H, Fields.UnpackVersion);
  Put1(H, Fields.Method);
  Put2(H, uint32_t(Name.size()));
  Put4(H, Fields.Attributes);
  if (Large) {
    // The high halves come after the fixed fields and before the name; the low halves were written
    // above.
    Put4(H, uint32_t(Fields.PackedSize >> 32));
    Put4(H, Fields.SizeNotRecorded ? 0 : uint32_t(Fields.UnpackedSize >> 32));
  }
  H.insert(H.end(), Name.begin(), Name.end());
  if (Fields.Type == SUB_BLOCK)
    H.insert(H.end(), Fields.SubBlockData.begin(), Fields.SubBlockData.end());
  if (Fields.HasSalt) H.insert(H.end(), Fields.Salt.begin(), Fields.Salt.end());
  if (HasExtTimes(Fields)) {
    uint16_t TimeFlags = 0;
    for (int Slot = 0; Slot < EXT_TIME_SLOTS; Slot++) {
      const StoredTime& Time = Fields.Times[Slot];
      if (!Time.Present) continue;
      unsigned Nibble = EXT_TIME_PRESENT | FractionBytes(Time.Fraction);
      if (Time.OddSecond) Nibble |= EXT_TIME_ODD_SECOND;
      // Slot 0 takes the top four bits and each later slot the next four down, so slot 1 is
      // shifted by 8.
      TimeFlags = uint16_t(TimeFlags | (Nibble << ((3 - Slot) * 4)));
    }
    Put2(H, TimeFlags);
    for (int Slot = 0; Slot < EXT_TIME_SLOTS; Slot++) {
      const StoredTime& Time = Fields.Times[Slot];
      if (!Time.Present) continue;
      // The modification slot is left out because its date and time already stand in the fixed
      // part.
      if (Slot != TIME_MODIFIED) Put4(H, Time.DosTime);
      const unsigned Count = FractionBytes(Time.Fraction);
      // Writes the kept high bytes, lowest first. For 0x123400 Count is 2, so the shifts are 8 and
      // 16 and the bytes are 0x34, 0x12.
      for (unsigned J = 0; J < Count; J++)
        Put1(H, (Time.Fraction & 0xFFFFFF) >> (8 * (J + 3 - Count)));
    }
  }
  const size_t FieldsEnd = H.size();
  H.insert(H.end(), Fields.Trailing.begin(), Fields.Trailing.end());
  const size_t Size = H.size();
  // With FILE_PARTIAL_CHECK the check stops before Trailing, while HeaderSize still counts it.
  const size_t Checked = (Flags & FILE_PARTIAL_CHECK) != 0 ? FieldsEnd : Size;
  return FinishHeader(std::move(H), Size, Checked, Fields.BreakCheck);
}

std::vector<uint8_t> BuildMainHeader(const MainFields& Fields) {
  uint16_t Flags = Fields.Flags;
  if (!Fields.OldComment.empty()) Flags |= MAIN_OLD_COMMENT;
  std::vector<uint8_t> H = StartHeader(MAIN_BLOCK, Flags);
  // These six zero bytes bring the 7-byte common part to the 13 bytes of the main header.
  Put2(H, 0);
  Put4(H, 0);
  if ((Flags & MAIN_OLD_COMMENT) != 0) {
    // The comment block lies inside the main area; the main header's check covers only its
    // own 13 bytes.
    OtherBlockFields Comment;
    Comment.Type = COMMENT_BLOCK;
    Comment.Body.assign(OLD_COMMENT_READ, 0);
    // A text too long for this 16-bit field makes the block exceed MAX_HEADER_SIZE, so
    // BuildOtherBlock returns nothing.
    WriteLe16(Comment.Body.data(), uint16_t(Fields.OldComment.size()));
    Comment.Body.insert(Comment.Body.end(), Fields.OldComment.begin(), Fields.OldComment.end());
    const std::vector<uint8_t> Block = BuildOtherBlock(Comment);
    if (Block.empty()) return {};
    // The size spans the embedded block too, so a reader that skips by HeaderSize passes over
    // both.
    const size_t Size = H.size() + Block.size();
    std::vector<uint8_t> Main =
        FinishHeader(std::move(H), Size, MAIN_HEADER_SIZE, Fields.BreakCheck);
    if (Main.empty()) return {};
    Main.insert(Main.end(), Block.begin(), Block.end());
    return Main;
  }
  if ((Flags & MAIN_HAS_ENCRYPTION_VERSION) != 0) Put1(H, Fields.EncryptionVersion);
  const size_t Size = H.size();
  return FinishHeader(std::move(H), Size, Size, Fields.BreakCheck);
}

std::vector<uint8_t> BuildOtherBlock(const OtherBlockFields& Fields) {
  uint16_t Flags = Fields.Flags;
  // A caller can also set the flag itself with a DataSize of 0, which writes a zero size field.
  if (Fields.DataSize != 0) Flags |= DATA_SIZE_FLAG;
  std::vector<uint8_t> H = StartHeader(Fields.Type, Flags);
  if ((Flags & DATA_SIZE_FLAG) != 0) Put4(H, Fields.DataSize);
  H.insert(H.end(), Fields.Body.begin(), Fields.Body.end());
  // The reader takes exactly 13 bytes of an old comment block and checks those.
  const size_t Size = H.size();
  const size_t Checked =
      Fields.Type == COMMENT_BLOCK && Size > COMMON_HEADER_SIZE + OLD_COMMENT_READ
          ? COMMON_HEADER_SIZE + OLD_COMMENT_READ
          : Size;
  return FinishHeader(std::move(H), Size, Checked, Fields.BreakCheck);
}

std::vector<uint8_t> BuildEndHeader(const EndFields& Fields) {
  std::vector<uint8_t> H = StartHeader(END_BLOCK, Fields.Flags);
  // The flags alone decide which fields are present, and the CRC comes before the volume number
  // when both are.
  if ((Fields.Flags & END_DATA_CRC) != 0) Put4(H, Fields.ArchiveDataCrc);
  if ((Fields.Flags & END_VOLUME_NUMBER) != 0) Put2(H, Fields.VolumeNumber);
  const size_t Size = H.size();
  return FinishHeader(std::move(H), Size, Size, Fields.BreakCheck);
}
