// The LZ encoder with filters on: each entry of a corpus of executables, bitmaps, WAV audio and
// fixed-size records gets its standard filter, and the Unpacker gives back every byte, in solid
// and non-solid streams, with the packed data arriving whole or in small chunks.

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
  StandardFilter Filter;
};

std::vector<Entry> FilterCorpus() {
  std::vector<Entry> C;
  C.push_back({"executable", lzcorpus::OwnExecutable(1u << 20), FILTER_X86_CALL});
  C.push_back({"bitmap", lzcorpus::Bitmap(640, -300, 1), FILTER_RGB});
  C.push_back({"text", lzcorpus::Text(200000, 2), FILTER_NONE});
  C.push_back({"wave", lzcorpus::Wave(120000, 2, 3), FILTER_AUDIO});
  C.push_back({"records", lzcorpus::CountedRecords(40000), FILTER_DELTA});
  // A WAV gets the audio predictor or the plain delta, whichever packs a sample better.
  C.push_back({"quiet wave", lzcorpus::Wave(100000, 1, 7, true), FILTER_DELTA});
  C.push_back({"bottom-up bitmap", lzcorpus::Bitmap(300, 200, 4), FILTER_RGB});
  C.push_back({"one byte", {0x42}, FILTER_NONE});
  return C;
}

uint64_t FilterSymbols(const LzEncoder& Encoder) {
  return Encoder.Counters().Symbols.Freqs[SYMBOL_FILTER];
}

TEST(LzFilterRoundTripTest, CorpusSolidAndNot) {
  const std::vector<Entry> Corpus = FilterCorpus();
  const struct {
    int Level;
    bool Solid;
  } Modes[] = {{3, false}, {1, true}};
  for (const auto& [Level, Solid] : Modes) {
    LzEncoder Encoder(Level, true);
    LzEncoder Plain(Level);
    StreamDecoder Decoder(Solid ? 7 : SIZE_MAX);
    for (size_t I = 0; I < Corpus.size(); ++I) {
      const Entry& E = Corpus[I];
      SCOPED_TRACE(testing::Message() << E.Name << " level " << Level << " solid " << Solid);
      const bool EntrySolid = Solid && I != 0;
      const uint64_t Before = FilterSymbols(Encoder);
      const Bytes Packed = Encoder.EncodeBytes(E.Data.data(), E.Data.size(), EntrySolid);
      EXPECT_EQ(Encoder.LastFilter(), E.Filter);
      EXPECT_EQ(FilterSymbols(Encoder) > Before, E.Filter != FILTER_NONE);
      ASSERT_TRUE(Decoder.Decode(Packed, E.Data.size(), EntrySolid) == E.Data);
      // Each filter earns its place on the kind of data it is chosen for.
      if (Solid) continue;
      const Bytes Unfiltered = Plain.EncodeBytes(E.Data.data(), E.Data.size(), false);
      if (E.Filter != FILTER_NONE) EXPECT_LT(Packed.size(), Unfiltered.size());
    }
  }
}

// More than one read segment of the encoder and more than the window: filter blocks span the
// segments' border and the window's end.
TEST(LzFilterRoundTripTest, LargeEntryAcrossSegmentsAndWindowWrap) {
  const Bytes Picture = lzcorpus::Bitmap(1600, -1800, 5);
  ASSERT_GT(Picture.size(), 2 * size_t{WINDOW_SIZE});
  LzEncoder Encoder(1, true);
  StreamDecoder Decoder;
  const Bytes Packed = Encoder.EncodeBytes(Picture.data(), Picture.size(), false);
  EXPECT_EQ(Encoder.LastFilter(), FILTER_RGB);
  EXPECT_TRUE(Decoder.Decode(Packed, Picture.size(), false) == Picture);
  // A solid entry after it continues the definitions and the window.
  const Bytes Sound = lzcorpus::Wave(50000, 1, 6);
  const Bytes Packed2 = Encoder.EncodeBytes(Sound.data(), Sound.size(), true);
  EXPECT_EQ(Encoder.LastFilter(), FILTER_AUDIO);
  EXPECT_TRUE(Decoder.Decode(Packed2, Sound.size(), true) == Sound);
}

} // namespace
