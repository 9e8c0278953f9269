// PPM decoding and encoding speed and compressed sizes, against the compiled variant H coder of
// python3-ppmd (the peer, called through its C functions) and xz -9, measured in the same run.
//
// The corpus is natural-language text: the file named by VEXLOR_PPM_CORPUS, or else the licence
// texts in /usr/share/common-licenses. PpmSummary, the last benchmark, prints the ratios: our
// speed over the peer's (goal >= 1.0, stretch 1.25) and our size over the peer's (goal <= 1.005)
// at the same order and memory, and the size of an entry at order 8 with 64 MB over xz -9's
// (goal <= 0.85). Run: bench_micro --benchmark_filter=Ppm

#include "pack/ppm_encoder.h"
#include "pack/range_encoder.h"
#include "ppm/model_encode.h"
#include "unpack/ppm_decoder.h"
#include "unpack/unpack_io.h"
#include "unpack/unpacker.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty result, the same as an empty file.
Bytes ReadFile(const std::string& Path) {
  Bytes Data;
  if (FILE* File = std::fopen(Path.c_str(), "rb")) {
    uint8_t Buffer[65536];
    size_t Got;
    while ((Got = std::fread(Buffer, 1, sizeof(Buffer), File)) != 0)
      Data.insert(Data.end(), Buffer, Buffer + Got);
    std::fclose(File);
  }
  return Data;
}

// The text is built on the first call and then shared, so all the PPM benchmarks see the same
// bytes. If the variable is set, its file alone is used, even when it turns out empty.
const Bytes& Corpus() {
  static const Bytes Text = [] {
    if (const char* Path = std::getenv("VEXLOR_PPM_CORPUS")) return ReadFile(Path);
    std::vector<std::string> Names;
    const std::string Folder = "/usr/share/common-licenses/";
    if (DIR* Dir = opendir(Folder.c_str())) {
      while (const dirent* Entry = readdir(Dir))
        if (Entry->d_name[0] != '.') Names.push_back(Folder + Entry->d_name);
      closedir(Dir);
    }
    // readdir returns names in no fixed order; sorting keeps the joined text, and with it the
    // packed sizes, the same from run to run.
    std::sort(Names.begin(), Names.end());
    Bytes All;
    for (const std::string& Name : Names) {
      const Bytes File = ReadFile(Name);
      All.insert(All.end(), File.begin(), File.end());
    }
    return All;
  }();
  return Text;
}

// ---- the peer: python3-ppmd's C functions ----

struct PeerReader {
  // The module's C code knows this struct and PeerWriter only by their layout, so the order and
  // types of the fields must stay as they are.
  void* Read;
  int (*ReadInto)(char*, int, void*);
  void* UserData;
};
struct PeerWriter {
  void* Write;
  void (*WriteOut)(char*, int, void*);
  void* UserData;
};

// Loads the module once and drives it through function pointers. Encode and Decode share the one
// model in State, and each restarts it through Start, so their calls must not overlap.
class Peer {
public:
  // The constructor runs at the first call and its outcome is kept: a load that failed is not
  // tried again. Callers must check for null.
  static Peer* Get() {
    static Peer Instance;
    return Instance.Module != nullptr ? &Instance : nullptr;
  }

  // Both keep the model memory from one call to the next while the size stays the same, as our
  // decoder does, so that neither pays for fresh pages.
  Bytes Encode(const Bytes& Input, int Order, uint32_t Memory) {
    Bytes Out;
    // Raw storage for the module's range coder, whose type is not declared here. CompressInit sets
    // it up, and the same is done for decoding in Decode.
    alignas(16) uint8_t Coder[64] = {};
    PeerWriter Writer = {};
    Start(Order, Memory);
    CompressInit(Coder, &Writer, &WriteOut, &Out);
    for (const uint8_t Byte : Input)
      EncodeSymbol(State, Coder, Byte);
    // The range coder still holds the last bytes of the stream; without the flush its end could
    // not be decoded.
    Flush(Coder);
    return Out;
  }
  // Decodes Count symbols; returns a checksum so that the work is not optimised away.
  uint32_t Decode(const Bytes& Stream, size_t Count, int Order, uint32_t Memory) {
    alignas(16) uint8_t Coder[64] = {};
    PeerReader Reader = {};
    Input Source{Stream.data(), Stream.size(), 0};
    // Order and Memory must be those the stream was encoded with, since the decoder rebuilds the
    // encoder's model step by step from the same start.
    Start(Order, Memory);
    uint32_t Sum = 0;
    if (DecompressInit(Coder, &Reader, &ReadInto, &Source) != 0)
      for (size_t I = 0; I < Count; I++)
        Sum = Sum * 31 + uint32_t(DecodeSymbol(State, Coder));
    return Sum;
  }

private:
  // StateInit writes a whole object of this size into State, so a module built with another layout
  // needs another value.
  static constexpr size_t STATE_SIZE = 19184; // sizeof(CPpmd7) in that build
  // Zero in StateMemory means that no model exists yet, so there is nothing to close. Going from
  // order 6 with 16 MB to order 8 with 64 MB closes and allocates; going on to order 16 with 64 MB
  // only resets the model in the memory it has.
  void Start(int Order, uint32_t Memory) {
    if (Memory != StateMemory) {
      if (StateMemory != 0) StateClose(State);
      StateInit(State, unsigned(Order), Memory);
      StateMemory = Memory;
    } else {
      InitModel(State, unsigned(Order));
    }
  }
  struct Input {
    const uint8_t* Data;
    size_t Size;
    size_t Pos;
  };
  // Copies what is left, up to Size, and returns 0 at the end of the stream. The callbacks are
  // static because C calls them; UserData carries the object they work on.
  static int ReadInto(char* Buffer, int Size, void* UserData) {
    Input* In = static_cast<Input*>(UserData);
    const size_t N = std::min(size_t(Size), In->Size - In->Pos);
    std::memcpy(Buffer, In->Data + In->Pos, N);
    In->Pos += N;
    return int(N);
  }
  static void WriteOut(char* Data, int Size, void* UserData) {
    Bytes* Out = static_cast<Bytes*>(UserData);
    Out->insert(Out->end(), Data, Data + Size);
  }

  Peer() {
    // RTLD_GLOBAL makes the interpreter's symbols visible to the extension module loaded next,
    // which looks them up there. Each early return leaves Module null, which Get reports as no
    // peer.
    void* Python = dlopen("libpython3.11.so.1", RTLD_NOW | RTLD_GLOBAL);
    if (Python == nullptr) return;
    // The module's allocator lives in the interpreter.
    reinterpret_cast<void (*)()>(dlsym(Python, "Py_Initialize"))();
    Module = dlopen("/usr/lib/python3/dist-packages/_ppmd.abi3.so", RTLD_NOW);
    if (Module == nullptr) return;
    // The cast takes its type from the member, so each signature is written once, in the
    // declarations below.
    StateInit = reinterpret_cast<decltype(StateInit)>(dlsym(Module, "ppmd_state_init"));
    StateClose = reinterpret_cast<decltype(StateClose)>(dlsym(Module, "ppmd_state_close"));
    DecompressInit =
        reinterpret_cast<decltype(DecompressInit)>(dlsym(Module, "ppmd_decompress_init"));
    CompressInit = reinterpret_cast<decltype(CompressInit)>(dlsym(Module, "ppmd_compress_init"));
    DecodeSymbol = reinterpret_cast<decltype(DecodeSymbol)>(dlsym(Module, "Ppmd7_DecodeSymbol"));
    EncodeSymbol = reinterpret_cast<decltype(EncodeSymbol)>(dlsym(Module, "Ppmd7_EncodeSymbol"));
    Flush = reinterpret_cast<decltype(Flush)>(dlsym(Module, "Ppmd7z_RangeEnc_FlushData"));
    InitModel = reinterpret_cast<decltype(InitModel)>(dlsym(Module, "Ppmd7_Init"));
    // One missing function is enough to treat the peer as absent, so the other methods can call
    // the pointers without checks.
    if (!StateInit || !StateClose || !DecompressInit || !CompressInit || !DecodeSymbol ||
        !EncodeSymbol || !Flush || !InitModel)
      Module = nullptr;
  }

  void* Module = nullptr;
  // Holds the module's model object itself; the model's large memory is allocated by StateInit and
  // released by StateClose.
  alignas(16) uint8_t State[STATE_SIZE] = {};
  uint32_t StateMemory = 0;
  void (*InitModel)(void*, unsigned) = nullptr;
  void (*StateInit)(void*, unsigned, unsigned) = nullptr;
  void (*StateClose)(void*) = nullptr;
  int (*DecompressInit)(void*, PeerReader*, int (*)(char*, int, void*), void*) = nullptr;
  void (*CompressInit)(void*, PeerWriter*, void (*)(char*, int, void*), void*) = nullptr;
  int (*DecodeSymbol)(void*, void*) = nullptr;
  void (*EncodeSymbol)(void*, void*, int) = nullptr;
  void (*Flush)(void*) = nullptr;
};

// ---- ours ----

class MemoryReader final : public PpmByteReader {
public:
  // Keeps a reference, not a copy, so the stream must outlive the reader.
  explicit MemoryReader(const Bytes& Bytes) : Data(Bytes) {}
  // Past the end it supplies zeros, so a range decoder that reads ahead of the last symbol can go
  // on.
  uint8_t ReadPpmByte() override { return Pos < Data.size() ? Data[Pos++] : 0; }
  const Bytes& Data;
  size_t Pos = 0;
};

uint8_t HeaderFlags(int Order) {
  return uint8_t(PPM_HEADER_PPM | PPM_HEADER_NEW_MODEL | PpmOrderField(Order));
}

// The model's values alone (no escape protocol), behind a block header.
Bytes EncodeOurs(const Bytes& Input, int Order, uint32_t MemoryMb) {
  // The second byte stores the memory in MB less one: 15 for 16 MB, 63 for 64 MB. One byte thus
  // covers 1 to 256 MB.
  Bytes Out = {HeaderFlags(Order), uint8_t(MemoryMb - 1)};
  // Static, so that the model's memory can stay from call to call, as the peer's does. StartModel
  // then begins each stream afresh, which the new-model flag in the header tells the decoder.
  static PpmModel Model;
  if (!Model.ReserveMemory(MemoryMb << 20)) std::abort();
  Model.StartModel(Order);
  RangeEncoder Coder;
  Coder.Init(Out);
  for (const uint8_t Byte : Input)
    Model.EncodeSymbol(Coder, Byte);
  Coder.Flush();
  return Out;
}

// Reads the header through PpmStartBlock, then decodes exactly Count symbols, as the stream
// carries no end mark. The sum ties the result to each symbol so that no work can be dropped; it
// stays 0 if the header is refused.
uint32_t DecodeOurs(PpmDecoder& Decoder, const Bytes& Stream, size_t Count) {
  MemoryReader In(Stream);
  int32_t Escape = 2;
  uint32_t Sum = 0;
  if (Decoder.PpmStartBlock(In, Escape))
    for (size_t I = 0; I < Count; I++)
      Sum = Sum * 31 + uint32_t(Decoder.DecodePpmSymbol());
  return Sum;
}

// Supplies the packed bytes from memory but only counts the output, so storing it adds nothing to
// the measured time. Packed must be set before decoding starts.
class BufferIo final : public UnpackIo {
public:
  int32_t ReadPacked(uint8_t* Data, int32_t Count) override {
    const size_t N = std::min(size_t(Count), Packed->size() - Pos);
    std::memcpy(Data, Packed->data() + Pos, N);
    Pos += N;
    return int32_t(N);
  }
  void WriteUnpacked(const uint8_t*, size_t Count) override { Written += Count; }
  const Bytes* Packed = nullptr;
  size_t Pos = 0;
  size_t Written = 0;
};

double Seconds(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

void PpmDecode(benchmark::State& State, bool Ours) {
  const int Order = int(State.range(0));
  const int MemoryMb = int(State.range(1));
  const Bytes& Text = Corpus();
  Peer* Other = Peer::Get();
  if (!Ours && Other == nullptr) {
    State.SkipWithError("python3-ppmd is not installed");
    return;
  }
  // Each side decodes a stream of its own making, as the two formats differ. The encoding is done
  // before the loop and is not timed.
  const Bytes Stream = Ours ? EncodeOurs(Text, Order, uint32_t(MemoryMb))
                            : Other->Encode(Text, Order, uint32_t(MemoryMb) << 20);
  PpmDecoder Decoder;
  for (auto _ : State) {
    if (Ours)
      benchmark::DoNotOptimize(DecodeOurs(Decoder, Stream, Text.size()));
    else
      benchmark::DoNotOptimize(Other->Decode(Stream, Text.size(), Order, uint32_t(MemoryMb) << 20));
  }
  // Speed is counted in bytes of text, not of packed data, so a better ratio does not make a
  // decoder look slower.
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Text.size()));
  State.counters["packed"] = double(Stream.size());
}

void PpmEncode(benchmark::State& State, bool Ours) {
  const int Order = int(State.range(0));
  const int MemoryMb = int(State.range(1));
  const Bytes& Text = Corpus();
  Peer* Other = Peer::Get();
  if (!Ours && Other == nullptr) {
    State.SkipWithError("python3-ppmd is not installed");
    return;
  }
  size_t Packed = 0;
  for (auto _ : State) {
    // The stream is built anew each time, so the growth of the output vector is timed for both
    // sides alike.
    const Bytes Stream = Ours ? EncodeOurs(Text, Order, uint32_t(MemoryMb))
                              : Other->Encode(Text, Order, uint32_t(MemoryMb) << 20);
    Packed = Stream.size();
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Text.size()));
  State.counters["packed"] = double(Packed);
}

// Packs the text as a complete entry, unlike EncodeOurs, whose stream has only the model's values.
// PpmSummary sets this size against xz, which also produces a whole file.
Bytes EntryOurs(const Bytes& Text, int Order, uint32_t MemoryMb) {
  PpmEntrySettings Settings = DefaultPpmEntrySettings();
  Settings.Model = {Order, MemoryMb};
  PpmEntryEncoder Encoder(Settings);
  Bytes Packed;
  if (!Encoder.EncodeBuffer(Text, false, Packed)) std::abort();
  return Packed;
}

// The whole decoder as the stub runs it: a PpmEntryEncoder entry through the Unpacker.
void PpmUnpackEntry(benchmark::State& State) {
  const int Order = int(State.range(0));
  const int MemoryMb = int(State.range(1));
  const Bytes& Text = Corpus();
  PpmEntrySettings Settings = DefaultPpmEntrySettings();
  Settings.Model = {Order, uint32_t(MemoryMb)};
  PpmEntryEncoder Encoder(Settings);
  Bytes Packed;
  if (!Encoder.EncodeBuffer(Text, false, Packed)) std::abort();
  BufferIo Io;
  Io.Packed = &Packed;
  Unpacker Unpack(&Io);
  Unpack.Init();
  for (auto _ : State) {
    // The packed data is read again from its start and the target size set anew for each decode,
    // while the Unpacker is kept.
    Io.Pos = Io.Written = 0;
    Unpack.SetTargetSize(int64_t(Text.size()));
    Unpack.DecodeFile(29, false);
    // Only the length can be checked, because BufferIo discards the bytes.
    if (Io.Written != Text.size()) State.SkipWithError("decoding failed");
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Text.size()));
  State.counters["packed"] = double(Packed.size());
}

// Returns 0 when no size could be had, which the caller takes as a sign to leave out the
// comparison. If xz is missing, wc still prints 0 and the result is the same.
size_t XzSize(const Bytes& Text) {
  char Name[] = "/tmp/vexlor-ppm-bench-XXXXXX";
  // mkstemp replaces the X's inside Name, so from here on Name is the real path used by the
  // command and the removal.
  const int Fd = mkstemp(Name);
  if (Fd < 0) return 0;
  FILE* File = fdopen(Fd, "wb");
  std::fwrite(Text.data(), 1, Text.size(), File);
  // Closing writes out the buffered bytes before xz reads the file, and closes Fd along with it.
  std::fclose(File);
  const std::string Command = std::string("xz -9 -c '") + Name + "' 2>/dev/null | wc -c";
  size_t Size = 0;
  if (FILE* Pipe = popen(Command.c_str(), "r")) {
    unsigned long Value = 0;
    if (std::fscanf(Pipe, "%lu", &Value) == 1) Size = Value;
    pclose(Pipe);
  }
  std::remove(Name);
  return Size;
}

// Our time over the peer's, measured alternately REPEATS times: the median of the ratios, which
// holds up on a busy machine.
template <class Ours, class Theirs> double MedianSpeedRatio(Ours&& RunOurs, Theirs&& RunTheirs) {
  // An odd count, so that the sorted list has a true middle, index 5 of 11.
  constexpr int REPEATS = 11;
  std::vector<double> Ratios;
  for (int I = 0; I < REPEATS; I++) {
    const auto Start = std::chrono::steady_clock::now();
    RunOurs();
    const double OurTime = Seconds(Start);
    const auto Middle = std::chrono::steady_clock::now();
    RunTheirs();
    // The peer's time divided by ours, which is our speed over the peer's: 30 ms against 20 ms
    // gives 1.5, and above 1 ours is faster. Timing the two back to back lets a slow spell of the
    // machine affect both.
    Ratios.push_back(Seconds(Middle) / OurTime);
  }
  std::sort(Ratios.begin(), Ratios.end());
  return Ratios[REPEATS / 2];
}

// The ratios against the peer and xz, measured here in one go.
void PpmSummary(benchmark::State& State) {
  // The framework expects its loop to be run. It stays empty because the figures below come from
  // MedianSpeedRatio's own clock.
  for (auto _ : State) {
  }
  const Bytes& Text = Corpus();
  Peer* Other = Peer::Get();
  std::printf("\nPPM on %zu bytes of text\n", Text.size());
  if (Other == nullptr) {
    std::printf("python3-ppmd is not installed: no peer ratios\n");
  } else {
    std::printf("%-14s %14s %14s %10s %10s %8s\n", "", "decode speed", "encode speed", "our size",
                "peer size", "size");
    for (const auto& Setting : {std::pair{6, 16}, std::pair{8, 64}, std::pair{16, 64}}) {
      // Plain names rather than a structured binding: clang 14 cannot capture those in lambdas.
      const int Order = Setting.first;
      const int MemoryMb = Setting.second;
      const uint32_t Memory = uint32_t(MemoryMb) << 20;
      // These streams serve twice: as input to the decoding runs and for the size comparison.
      const Bytes OurStream = EncodeOurs(Text, Order, uint32_t(MemoryMb));
      const Bytes TheirStream = Other->Encode(Text, Order, Memory);
      // Lives across all the repeats, so that model memory kept in it need not be set up in each
      // timed run.
      PpmDecoder Decoder;
      const double Decode = MedianSpeedRatio(
          [&] { benchmark::DoNotOptimize(DecodeOurs(Decoder, OurStream, Text.size())); },
          [&] {
            benchmark::DoNotOptimize(Other->Decode(TheirStream, Text.size(), Order, Memory));
          });
      const double Encode = MedianSpeedRatio(
          [&] { benchmark::DoNotOptimize(EncodeOurs(Text, Order, uint32_t(MemoryMb)).size()); },
          [&] { benchmark::DoNotOptimize(Other->Encode(Text, Order, Memory).size()); });
      // Our stream without its 2 header bytes: the model's values only.
      const double OurSize = double(OurStream.size() - 2);
      std::printf("%-14s %14.3f %14.3f %10.0f %10zu %8.4f\n",
                  ("o" + std::to_string(Order) + " " + std::to_string(MemoryMb) + " MB").c_str(),
                  Decode, Encode, OurSize, TheirStream.size(),
                  OurSize / double(TheirStream.size()));
    }
    std::printf("(speed: ours over the peer's, goal >= 1.0, stretch 1.25; size: goal <= 1.005)\n");
  }
  const size_t Entry = EntryOurs(Text, 8, 64).size();
  const size_t Xz = XzSize(Text);
  // Skips the line when xz gave no size, which also avoids a division by zero. The entry
  // comparison needs no peer, so it is made in either case.
  if (Xz != 0)
    std::printf("entry at o8 64 MB: %zu bytes, xz -9: %zu bytes, ratio %.4f (goal <= 0.85)\n",
                Entry, Xz, double(Entry) / double(Xz));
}

// Pairs of model order and memory in MB, read back as range(0) and range(1). PpmSummary lists the
// same three pairs itself, so a change here belongs there too.
#define PPM_CONFIGS Args({6, 16})->Args({8, 64})->Args({16, 64})

// These names keep their inner slash, as in PpmDecode/Ours/6/16, so the ratio report finds no
// memcpy for them and leaves them out.
BENCHMARK_CAPTURE(PpmDecode, Ours, true)->PPM_CONFIGS->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PpmDecode, Peer, false)->PPM_CONFIGS->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PpmEncode, Ours, true)->PPM_CONFIGS->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PpmEncode, Peer, false)->PPM_CONFIGS->Unit(benchmark::kMillisecond);
BENCHMARK(PpmUnpackEntry)->Args({8, 64})->Unit(benchmark::kMillisecond);
// A fixed count of one stops the framework from calling the function again with more iterations,
// which would repeat the long measurement and its printout.
BENCHMARK(PpmSummary)->Iterations(1);

} // namespace
