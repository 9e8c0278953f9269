// The archiver's forward filters against the decoder's filter layer: filter choice, records,
// and round trips of whole entries through a window, in solid and non-solid sequences.
#include "base/byte_order.h"
#include "pack/forward_filters.h"
#include "unpack/codec_tables.h"
#include "unpack/filter_set.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The decoder's window and delivery, without the LZ stream: the test produces the stored bytes.
class WindowHost : public FilterHost {
public:
  // Window is a ring buffer, and both positions outlive DecodeEntry, which clears nothing but Out.
  // That is what lets a solid entry start in the window where the previous one ended.
  Bytes Window = Bytes(WINDOW_SIZE);
  uint32_t WindowPos = 0, FlushedPos = 0;
  Bytes Out;

  // No compressed input exists here, since DecodeEntry puts the stored bytes straight into the
  // window, so the two input methods only return constants.
  bool RefillInput() override { return true; }
  int32_t InputEnd() const override { return 0; }
  void WriteWindowArea(uint32_t Start, uint32_t Stop) override {
    // Stop is exclusive, so equal positions deliver nothing.
    if (Start <= Stop) {
      Deliver(Window.data() + Start, Stop - Start);
    } else {
      // The area wraps, so the end of the ring goes out before its beginning. With Start at
      // WINDOW_SIZE - 10 and Stop at 5, ten bytes are delivered and then five.
      Deliver(Window.data() + Start, WINDOW_SIZE - Start);
      Deliver(Window.data(), Stop);
    }
  }
  void WriteFilteredBlock(const uint8_t* Data, uint32_t Size) override { Deliver(Data, Size); }
  // Out is cleared for each entry, so this counts from the start of the current entry, not of the
  // solid sequence.
  uint64_t WrittenSize() const override { return Out.size(); }

  // Decodes one entry: stored bytes with their records, flushing at irregular points as the
  // decoder does when its window fills.
  Bytes DecodeEntry(FilterSet& Set, const FilteredEntry& Entry, uint32_t FlushEvery) {
    // Entry.Records must be in ascending Position order: a record whose position has already been
    // passed would stop Next from advancing. FlushEvery must not be zero, and flushes must come
    // before unflushed data fills the ring.
    Out.clear();
    size_t Next = 0;
    // Pos also takes the value Data.size(), so that a record placed at the very end is still added
    // before the loop breaks.
    for (size_t Pos = 0; Pos <= Entry.Data.size(); Pos++) {
      // Records are added before the byte at their position is stored, while WindowPos still
      // points to where that byte will go. Several records may share one position.
      while (Next < Entry.Records.size() && Entry.Records[Next].Position == Pos) {
        const Bytes& R = Entry.Records[Next++].Bytes;
        // The low three bits of the first byte tell how many extra bytes stand before the body:
        // one for 6, two for 7, otherwise none. The body thus starts at index 2, 3 or 1. Its size
        // follows from the record's own size, so the extra bytes need no decoding.
        size_t BodyAt = 1 + ((R[0] & 7) == 6 ? 1 : (R[0] & 7) == 7 ? 2 : 0);
        EXPECT_TRUE(Set.AddFilter(R[0], R.data() + BodyAt, uint32_t(R.size() - BodyAt), WindowPos,
                                  FlushedPos));
      }
      if (Pos == Entry.Data.size()) break;
      Window[WindowPos] = Entry.Data[Pos];
      WindowPos = (WindowPos + 1) & WINDOW_MASK;
      // With FlushEvery at 70001 the first flush follows the byte at index 70000. Such a point can
      // fall inside a filtered block, which must still come out whole.
      if (Pos % FlushEvery == FlushEvery - 1)
        Set.FlushWindow(Window.data(), WindowPos, FlushedPos, *this);
    }
    // Delivers what was stored after the last periodic flush.
    Set.FlushWindow(Window.data(), WindowPos, FlushedPos, *this);
    return Out;
  }

private:
  void Deliver(const uint8_t* Data, size_t Size) { Out.insert(Out.end(), Data, Data + Size); }
};

// Gives an empty vector if the file cannot be opened.
Bytes OwnExecutable() {
  std::ifstream In("/proc/self/exe", std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// A smooth 24-bit bitmap: gradients with a little noise.
Bytes MakeBitmap(uint32_t Width, int32_t Height) {
  // Rows are padded to a multiple of four bytes: width 62 gives 186, rounded up to 188, while
  // width 64 gives exactly 192.
  const uint32_t Stride = (Width * 3 + 3) & ~3u;
  // A negative height marks a bitmap stored top row first, so the row count needs the absolute
  // value while the header keeps the sign.
  const uint32_t Rows = uint32_t(Height < 0 ? -Height : Height);
  Bytes B(54 + size_t(Stride) * Rows);
  B[0] = 'B';
  B[1] = 'M';
  WriteLe32(&B[2], uint32_t(B.size()));
  WriteLe32(&B[10], 54);
  WriteLe32(&B[14], 40);
  WriteLe32(&B[18], Width);
  WriteLe32(&B[22], uint32_t(Height));
  WriteLe16(&B[26], 1);
  WriteLe16(&B[28], 24);
  // The fixed seed makes the noise, and so the bitmap, the same on each run.
  std::mt19937 R(5);
  for (uint32_t Y = 0; Y < Rows; Y++)
    for (uint32_t X = 0; X < Width; X++)
      for (uint32_t C = 0; C < 3; C++)
        B[54 + Y * Stride + X * 3 + C] = uint8_t(X * (C + 1) + Y * 2 + R() % 4);
  return B;
}

// A 16-bit stereo PCM WAV with two tones.
Bytes MakeWave(uint32_t Frames) {
  Bytes W(44 + size_t(Frames) * 4);
  std::memcpy(&W[0], "RIFF", 4);
  // The RIFF size leaves out the first eight bytes, which are the tag and this field.
  WriteLe32(&W[4], uint32_t(W.size() - 8));
  std::memcpy(&W[8], "WAVEfmt ", 8);
  WriteLe32(&W[16], 16);
  WriteLe16(&W[20], 1);
  WriteLe16(&W[22], 2);
  WriteLe32(&W[24], 44100);
  WriteLe32(&W[28], 44100 * 4);
  WriteLe16(&W[32], 4);
  WriteLe16(&W[34], 16);
  std::memcpy(&W[36], "data", 4);
  WriteLe32(&W[40], Frames * 4);
  for (uint32_t I = 0; I < Frames; I++) {
    // The sample passes through int16_t because converting a negative floating-point value
    // directly to an unsigned type is undefined.
    WriteLe16(&W[44 + I * 4], uint16_t(int16_t(8000 * std::sin(I * 0.01))));
    WriteLe16(&W[46 + I * 4], uint16_t(int16_t(6000 * std::sin(I * 0.013 + 1))));
  }
  return W;
}

// Records of 12 bytes: a counter, a slowly changing value and a constant.
Bytes MakeRecords(uint32_t Count) {
  Bytes D(size_t(Count) * 12);
  for (uint32_t I = 0; I < Count; I++) {
    WriteLe32(&D[I * 12], I);
    WriteLe32(&D[I * 12 + 4], 100000 + I * 3);
    WriteLe32(&D[I * 12 + 8], 0xDEAD);
  }
  return D;
}

Bytes MakeText(size_t Size) {
  // The space after \x02 ends the escape. Without it the A of "Again" would be read as another hex
  // digit.
  const std::string Words = "The Quick Brown Fox Jumps Over The Lazy Dog\x02 Again And Again. ";
  Bytes T;
  while (T.size() < Size)
    T.insert(T.end(), Words.begin(), Words.end());
  T.resize(Size);
  return T;
}

// IA-64-like bundles: template 0x10 with slot 2 a branch (opcode 5).
Bytes MakeBundles(size_t Count) {
  Bytes D(Count * 16);
  std::mt19937 R(9);
  for (auto& B : D)
    B = uint8_t(R());
  for (size_t I = 0; I < Count; I++) {
    uint8_t* P = &D[I * 16];
    P[0] = uint8_t((P[0] & 0xE0) | 0x10);
    // Slot 2 starts at bit 87 and its opcode 37 bits further on, at bit 124. That is the high half
    // of byte 15, which becomes 5 while the low half stays random.
    const uint32_t Bit = 87 + 37;
    P[Bit / 8] = uint8_t((P[Bit / 8] & ~(0xF << (Bit % 8))) | (5 << (Bit % 8)));
  }
  return D;
}

TEST(ForwardFilters, ChooseFilterByContent) {
  EXPECT_EQ(ChooseFilter(OwnExecutable().data(), OwnExecutable().size()).Filter, FILTER_X86_CALL);
  const Bytes Bmp = MakeBitmap(64, 32);
  const FilterChoice Rgb = ChooseFilter(Bmp.data(), Bmp.size());
  EXPECT_EQ(Rgb.Filter, FILTER_RGB);
  EXPECT_EQ(Rgb.Stride, 192u);
  EXPECT_EQ(Rgb.DataStart, 54u);
  const Bytes Odd = MakeBitmap(62, 32); // rows padded to 4 bytes are not whole pixels
  EXPECT_NE(ChooseFilter(Odd.data(), Odd.size()).Filter, FILTER_RGB);
  const Bytes Wav = MakeWave(5000);
  const FilterChoice Audio = ChooseFilter(Wav.data(), Wav.size());
  EXPECT_EQ(Audio.Filter, FILTER_AUDIO);
  // Two channels of two bytes each: every byte of a frame counts as a channel of its own.
  EXPECT_EQ(Audio.Channels, 4u);
  EXPECT_EQ(Audio.DataStart, 44u);
  const Bytes Records = MakeRecords(5000);
  const FilterChoice Delta = ChooseFilter(Records.data(), Records.size());
  EXPECT_EQ(Delta.Filter, FILTER_DELTA);
  // A multiple of the record size lines up the same fields, so 24 would be as good as 12.
  EXPECT_EQ(Delta.Channels % 12, 0u);
  std::mt19937 R(1);
  Bytes Noise(100000);
  for (auto& B : Noise)
    B = uint8_t(R());
  EXPECT_EQ(ChooseFilter(Noise.data(), Noise.size()).Filter, FILTER_NONE);
  const Bytes Text = MakeText(100000);
  EXPECT_EQ(ChooseFilter(Text.data(), Text.size()).Filter, FILTER_NONE);
}

// Writer and Set go through the same records in step. The first use of a filter adds a definition,
// and later uses refer back to it by number, even with another block length: the fourth step
// returns to number 0 with length 77 and the count stays at 2.
TEST(ForwardFilters, RecordsDefineOnceThenReuse) {
  FilterRecordWriter Writer;
  FilterSet Set;
  const FilterRegisters None;
  FilterRegisters Four;
  Four.Values[0] = 4;
  Four.Mask = 1;
  const struct {
    StandardFilter Filter;
    const FilterRegisters* Regs;
    uint32_t Length;
    uint32_t Definitions, Number;
  } Steps[] = {
      {FILTER_X86_CALL, &None, 1000, 1, 0}, {FILTER_X86_CALL, &None, 1000, 1, 0},
      {FILTER_DELTA, &Four, 500, 2, 1},     {FILTER_X86_CALL, &None, 77, 2, 0},
      {FILTER_DELTA, &Four, 500, 2, 1},
  };
  for (const auto& Step : Steps) {
    const Bytes R = Writer.WriteRecord(Step.Filter, *Step.Regs, Step.Length);
    const size_t BodyAt = 1 + ((R[0] & 7) == 6 ? 1 : (R[0] & 7) == 7 ? 2 : 0);
    ASSERT_TRUE(Set.AddFilter(R[0], R.data() + BodyAt, uint32_t(R.size() - BodyAt), 0, 0));
    EXPECT_EQ(Set.DefinitionCount(), Step.Definitions);
    EXPECT_EQ(Set.LastFilterNumber(), Step.Number);
    // The record just added is the last pending one.
    const FilterEntry* P = Set.PendingSlot(Set.PendingSlotCount() - 1);
    EXPECT_EQ(P->BlockLength, Step.Length);
    EXPECT_EQ(P->Program.InitRegs[0], Step.Regs->Values[0]);
    // VM_STANDARD shows that the decoder recognised the bytecode as a standard filter.
    EXPECT_EQ(P->Program.SharedCommands[0].OpCode, VM_STANDARD);
  }
}

struct Corpus {
  const char* Name;
  Bytes Data;
  FilterChoice Choice;
};

std::vector<Corpus> FilterCorpus() {
  std::vector<Corpus> C;
  const auto Add = [&C](const char* Name, Bytes Data) {
    // The choice must be made before Data is moved from on the next line.
    const FilterChoice Choice = ChooseFilter(Data.data(), Data.size());
    C.push_back({Name, std::move(Data), Choice});
  };
  Add("executable", OwnExecutable());
  Add("bitmap", MakeBitmap(640, -300)); // several blocks of whole rows
  Add("wave", MakeWave(100000));
  Add("records", MakeRecords(30000));
  Bytes Text = MakeText(70000);
  // ChooseFilter gives FILTER_NONE for such text, so the filter is set by hand to get it tested.
  C.push_back({"text", Text, {FILTER_UPCASE, 0, 0, 0, Text.size()}});
  C.push_back({"text-jumps", OwnExecutable(), {FILTER_X86_CALL_JUMP, 0, 0, 0, 0}});
  // The size is known only once the executable has been read into the corpus.
  C.back().Choice.DataEnd = C.back().Data.size();
  Bytes Bundles = MakeBundles(30000);
  C.push_back({"bundles", Bundles, {FILTER_IA64, 0, 0, 0, Bundles.size()}});
  return C;
}

TEST(ForwardFilters, EntriesComeBackThroughTheDecoder) {
  const std::vector<Corpus> Files = FilterCorpus();
  for (const bool Solid : {false, true}) {
    FilterRecordWriter Writer;
    FilterSet Set;
    WindowHost Host;
    uint32_t FlushEvery = 70001;
    for (const Corpus& File : Files) {
      SCOPED_TRACE(testing::Message() << File.Name << (Solid ? " solid" : " non-solid"));
      ASSERT_NE(File.Choice.Filter, FILTER_NONE);
      // Both sides are reset together. If only one forgot its definitions, the filter numbers in
      // later records would no longer match. In the solid pass definitions and window positions
      // carry over.
      if (!Solid) {
        Writer.Reset();
        Set.ClearFilters();
        Host.WindowPos = Host.FlushedPos = 0;
      }
      const FilteredEntry Entry =
          ApplyForwardFilters(File.Data.data(), File.Data.size(), File.Choice, Writer);
      EXPECT_FALSE(Entry.Records.empty());
      EXPECT_EQ(Host.DecodeEntry(Set, Entry, FlushEvery), File.Data);
      // The interval shrinks from file to file: 70001, 23350, 7800, 2617 and so on. The added 17
      // keeps it above zero.
      FlushEvery = FlushEvery / 3 + 17;
    }
  }
}

// An entry filtered in pieces of any size gives the stored bytes and records of the whole.
TEST(ForwardFilters, PiecesGiveTheWholeEntrysResult) {
  for (const Corpus& File : FilterCorpus()) {
    SCOPED_TRACE(File.Name);
    FilterRecordWriter WholeWriter;
    const FilteredEntry Whole =
        ApplyForwardFilters(File.Data.data(), File.Data.size(), File.Choice, WholeWriter);
    for (const size_t Piece : {size_t{1000}, size_t{65536}, size_t{0x3C001}}) {
      // Each piece size needs a fresh writer, as WholeWriter was for the whole entry. A used one
      // could refer to earlier definitions, and the record bytes would differ.
      FilterRecordWriter Writer;
      ForwardFilterStream Stream(File.Choice, Writer);
      FilteredEntry Parts;
      for (size_t At = 0; At < File.Data.size(); At += Piece)
        Stream.Put(File.Data.data() + At, std::min(Piece, File.Data.size() - At), Parts);
      // Finish has to follow the last Put, so that input still held back reaches Parts.
      Stream.Finish(Parts);
      EXPECT_EQ(Parts.Data, Whole.Data) << Piece;
      // The loop below indexes both lists, so a difference in count must end the test here.
      ASSERT_EQ(Parts.Records.size(), Whole.Records.size()) << Piece;
      for (size_t I = 0; I < Whole.Records.size(); ++I) {
        EXPECT_EQ(Parts.Records[I].Position, Whole.Records[I].Position);
        EXPECT_EQ(Parts.Records[I].Bytes, Whole.Records[I].Bytes);
      }
    }
  }
}

// A block whose stored form would not decode back is kept unfiltered.
TEST(ForwardFilters, BlocksThatWouldNotComeBackStayPlain) {
  FilterChoice Choice{FILTER_UPCASE, 0, 0, 0, 0};
  Bytes Caps(PLANAR_FILTER_BLOCK_LIMIT / 2 + 10, 'A'); // stored form twice as long: too long
  Bytes Out;
  EXPECT_FALSE(ForwardFilterBlock(Choice, Caps.data(), uint32_t(Caps.size()), 0, Out));
  Choice = {FILTER_X86_CALL, 0, 0, 0, 0};
  // 0xE8 is the x86 call opcode, so every byte looks like the start of a call and the operands
  // consist of opcodes too.
  Bytes Big(X86_FILTER_BLOCK_LIMIT, 0xE8);
  EXPECT_FALSE(ForwardFilterBlock(Choice, Big.data(), uint32_t(Big.size()), 0, Out));
}

} // namespace
