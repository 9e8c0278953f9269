// The LZ encoder writes, the Unpacker reads back: over generated data, at every level, solid and
// not, and with the packed bytes delivered in small chunks.

#include "lz_corpus.h"
#include "lz_stream_decoder.h"
#include "pack/lz_encoder.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using lzcorpus::Bytes;

struct Entry {
  const char* Name;
  Bytes Data;
};

std::vector<Entry> SmallCorpus() {
  std::vector<Entry> C;
  C.push_back({"empty", {}});
  C.push_back({"one byte", {0x7F}});
  C.push_back({"text", lzcorpus::Text(300000, 1)});
  C.push_back({"source", lzcorpus::Source(200000, 2)});
  C.push_back({"records", lzcorpus::Records(200000, 3)});
  C.push_back({"random", lzcorpus::Random(100000, 4)});
  C.push_back({"zeros", lzcorpus::Zeros(500000)});
  C.push_back({"repeats", lzcorpus::Repeats(300000, 40000, 5)});
  C.push_back({"mixed", lzcorpus::Mixed(400000, 6)});
  return C;
}

TEST(LzRoundTripTest, EveryLevelSolidAndNot) {
  const std::vector<Entry> Corpus = SmallCorpus();
  for (int Level = LZ_MIN_LEVEL; Level <= LZ_MAX_LEVEL; ++Level) {
    for (const bool Solid : {false, true}) {
      LzEncoder Encoder(Level);
      StreamDecoder Decoder;
      bool First = true;
      for (const Entry& E : Corpus) {
        const bool EntrySolid = Solid && !First;
        First = false;
        const Bytes Packed = Encoder.EncodeBytes(E.Data.data(), E.Data.size(), EntrySolid);
        const Bytes Out = Decoder.Decode(Packed, E.Data.size(), EntrySolid);
        ASSERT_TRUE(Out == E.Data) << E.Name << " level " << Level << " solid " << Solid;
        if (E.Data.size() > 100000 && E.Name != std::string("random"))
          EXPECT_LT(Packed.size(), E.Data.size() / 2) << E.Name << " level " << Level;
      }
    }
  }
}

TEST(LzRoundTripTest, ChunkedInputGivesIdenticalOutput) {
  const Bytes Data = lzcorpus::Mixed(300000, 11);
  LzEncoder Encoder(3);
  const Bytes Packed = Encoder.EncodeBytes(Data.data(), Data.size(), false);
  for (size_t Chunk : {size_t{1}, size_t{7}, SIZE_MAX}) {
    StreamDecoder Decoder(Chunk);
    EXPECT_TRUE(Decoder.Decode(Packed, Data.size(), false) == Data) << "chunk " << Chunk;
  }
}

// More than the window: matches reach back 4 MB, the window wraps, and solid entries continue
// across it.
TEST(LzRoundTripTest, LargeDataWrapsTheWindow) {
  Bytes Data = lzcorpus::Random(WINDOW_SIZE, 21);
  const Bytes Again(Data.begin(), Data.begin() + 100000); // exactly WINDOW_SIZE back
  Data.insert(Data.end(), Again.begin(), Again.end());
  const Bytes More = lzcorpus::Mixed(5u << 20, 22);
  Data.insert(Data.end(), More.begin(), More.end());
  for (int Level : {1, 3}) {
    LzEncoder Encoder(Level);
    StreamDecoder Decoder;
    const Bytes Packed = Encoder.EncodeBytes(Data.data(), Data.size(), false);
    EXPECT_TRUE(Decoder.Decode(Packed, Data.size(), false) == Data) << "level " << Level;
    // The copy at distance WINDOW_SIZE codes as a match.
    EXPECT_LT(Packed.size(), WINDOW_SIZE + 2 * More.size() / 3);
    const Bytes Tail = lzcorpus::Text(3u << 20, 23);
    const Bytes Packed2 = Encoder.EncodeBytes(Tail.data(), Tail.size(), true);
    EXPECT_TRUE(Decoder.Decode(Packed2, Tail.size(), true) == Tail) << "level " << Level;
  }
}

TEST(LzRoundTripTest, SolidEntriesOfSmallFilesContinueTables) {
  LzEncoder Encoder(3);
  StreamDecoder Decoder;
  size_t Total = 0;
  for (uint32_t I = 0; I < 200; ++I) {
    const Bytes File = lzcorpus::Source(200 + I * 13, 100 + I % 3);
    const Bytes Packed = Encoder.EncodeBytes(File.data(), File.size(), I != 0);
    ASSERT_TRUE(Decoder.Decode(Packed, File.size(), I != 0) == File) << I;
    Total += Packed.size();
    if (I > 10) EXPECT_TRUE(Decoder.Unpack->AreTablesValid());
  }
  // Repeated small files cost a few bytes each once the stream knows them.
  EXPECT_LT(Total, 200u * 60);
}

} // namespace
