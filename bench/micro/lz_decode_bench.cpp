// The LZ decoder's inner parts and a whole decode: symbol decoding from a Huffman table, match
// copies by distance, and DecodeFile over generated text, binary and random data, reported per byte
// of output (the sizes name the output, so the ratios are to memcpy of as many bytes).

#include "pack/lz_encoder.h"
#include "unpack/huffman_table.h"
#include "unpack/lz_window.h"
#include "unpack/unpacker.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The fixed seed makes the same size give the same bytes in each run, so timings of different
// builds stay comparable. Whole words are appended until Size is reached, and the final resize
// cuts the last one short.
Bytes TextLike(size_t Size) {
  static const char* const WORDS[] = {"the ",   "window ",  "of ", "match ",  "and ",
                                      "table ", "decoder ", "a ",  "length ", "bytes\n"};
  std::mt19937 Rng(2);
  Bytes Out;
  while (Out.size() < Size) {
    const char* W = WORDS[Rng() % 10];
    Out.insert(Out.end(), W, W + std::strlen(W));
  }
  Out.resize(Size);
  return Out;
}

// Bytes that do not compress: runs of literals of one code length.
Bytes RandomBytes(size_t Size) {
  std::mt19937 Rng(6);
  Bytes Out(Size);
  for (uint8_t& B : Out)
    B = static_cast<uint8_t>(Rng());
  return Out;
}

// Builds 16-byte records: a running index (Out grows by 16 each turn, so size / 16 counts
// records), a value below 256, a constant and a random word. The encoder thus gets a mix of
// repeating columns and noise.
Bytes BinaryLike(size_t Size) {
  std::mt19937 Rng(3);
  Bytes Out;
  while (Out.size() < Size) {
    const uint32_t Record[4] = {static_cast<uint32_t>(Out.size() / 16),
                                static_cast<uint32_t>(Rng() % 256), 0x00401000u,
                                static_cast<uint32_t>(Rng())};
    const auto* P = reinterpret_cast<const uint8_t*>(Record);
    Out.insert(Out.end(), P, P + sizeof(Record));
  }
  Out.resize(Size);
  return Out;
}

// Feeds the decoder from memory and collects what it writes. Output must have its full size before
// decoding, because WriteUnpacked copies without growing it, and both positions must return to 0
// before another pass.
class BufferIo final : public UnpackIo {
public:
  int32_t ReadPacked(uint8_t* Data, int32_t Count) override {
    // Clamped to what is left, so a request past the end gets a short count, and then 0.
    const size_t N = std::min(static_cast<size_t>(Count), Packed.size() - Pos);
    std::memcpy(Data, Packed.data() + Pos, N);
    Pos += N;
    return static_cast<int32_t>(N);
  }
  void WriteUnpacked(const uint8_t* Data, size_t Count) override {
    std::memcpy(Output.data() + Written, Data, Count);
    Written += Count;
  }
  Bytes Packed;
  Bytes Output;
  size_t Pos = 0;
  size_t Written = 0;
};

// Encoding, allocation and Init happen once before the timed loop, so an iteration measures
// decoding alone.
template <Bytes (*Make)(size_t)> void LzDecodeFile(benchmark::State& State) {
  const size_t Size = static_cast<size_t>(State.range(0));
  const Bytes Data = Make(Size);
  BufferIo Io;
  LzEncoder Encoder(3);
  Io.Packed = Encoder.EncodeBytes(Data.data(), Data.size(), false);
  Io.Output.resize(Size);
  Unpacker Decoder(&Io);
  Decoder.Init();
  for (auto _ : State) {
    // Without this reset the second pass would find no input left and write past the end of
    // Output.
    Io.Pos = Io.Written = 0;
    Decoder.SetTargetSize(static_cast<int64_t>(Size));
    Decoder.DecodeFile(29, false);
    benchmark::DoNotOptimize(Io.Output.data());
  }
  // Compared once after the loop, outside the timing. It checks the output of the last pass.
  if (Io.Output != Data) State.SkipWithError("decoded bytes differ");
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Size));
}

// Decodes a stream of symbols whose lengths follow text-like frequencies.
void LzDecodeSymbols(benchmark::State& State) {
  const size_t Count = static_cast<size_t>(State.range(0));
  uint8_t Lengths[MAIN_SYMBOLS];
  // The first 256 symbols use 64/128 + 64/256 + 128/1024 = 0.875 of the code space. The remaining
  // eighth has room for 256 codes of 11 bits, a limit to keep when changing these lengths.
  for (uint32_t S = 0; S < MAIN_SYMBOLS; ++S)
    Lengths[S] = static_cast<uint8_t>(S < 64 ? 7 : S < 128 ? 8 : S < 256 ? 10 : 11);
  HuffmanTable Table;
  BuildDecodeTable(Lengths, MAIN_SYMBOLS, Table);
  std::mt19937 Rng(4);
  // The longest code has 11 bits, so two bytes per symbol are enough for Count symbols.
  std::vector<uint8_t> Bits(Count * 2 + 64);
  for (uint8_t& B : Bits)
    B = static_cast<uint8_t>(Rng());
  BitReader Reader;
  Reader.Load(Bits.data(), std::min<size_t>(Bits.size(), INPUT_BUFFER_SIZE));
  // The same two bytes per symbol, applied to the reader's buffer: at most half its size in
  // symbols keeps an iteration within the loaded input.
  const size_t Steps = std::min<size_t>(Count, INPUT_BUFFER_SIZE / 2);
  for (auto _ : State) {
    Reader.Rewind();
    uint32_t Sum = 0;
    for (size_t I = 0; I < Steps; ++I)
      Sum += DecodeSymbol(Reader, Table);
    benchmark::DoNotOptimize(Sum);
  }
  // A symbol counts as one byte of output.
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Steps));
}

// Copies matches of typical lengths at one distance through the window.
template <uint32_t Distance> void LzCopyMatch(benchmark::State& State) {
  const size_t Size = static_cast<size_t>(State.range(0));
  LzWindow Window;
  Window.Allocate();
  std::mt19937 Rng(5);
  std::vector<uint32_t> Lengths(4096);
  for (uint32_t& L : Lengths)
    L = 3 + Rng() % 30;
  for (auto _ : State) {
    // Starting 65536 bytes in leaves room for the source at Pos - Distance. With Size at 1 MB the
    // last copy ends below 1.1 MB + 64 KB, well inside the 4 MB window.
    uint32_t Pos = 1 << 16;
    size_t Made = 0;
    // The mask wraps the index at the 4096 entries of Lengths, so that count must stay a power of
    // two and change together with the mask.
    for (size_t I = 0; Made < Size; I = (I + 1) & 4095) {
      Pos = CopyMatch(Window.Data, Pos, Lengths[I], Distance);
      Made += Lengths[I];
    }
    benchmark::DoNotOptimize(Window.Data);
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * static_cast<int64_t>(Size));
}

// The argument becomes the name's suffix, here "/1048576", which is how the reporter finds the
// memcpy rate to divide by. A size without a Memcpy benchmark gets no ratio.
BENCHMARK(LzDecodeFile<TextLike>)->Name("LzDecodeText")->Arg(1 << 20);
BENCHMARK(LzDecodeFile<BinaryLike>)->Name("LzDecodeBinary")->Arg(1 << 20);
BENCHMARK(LzDecodeFile<RandomBytes>)->Name("LzDecodeRandom")->Arg(1 << 20);
BENCHMARK(LzDecodeSymbols)->Arg(4 << 10);
BENCHMARK(LzCopyMatch<1>)->Name("LzCopyMatchDist1")->Arg(1 << 20);
BENCHMARK(LzCopyMatch<5>)->Name("LzCopyMatchDist5")->Arg(1 << 20);
BENCHMARK(LzCopyMatch<100>)->Name("LzCopyMatchDist100")->Arg(1 << 20);

} // namespace
