// Compresses each given file with the LZ encoder at several levels and with gzip -9, xz -9 and
// zstd -19 (their command-line tools), decodes it again, and prints sizes, ratios and speeds
// measured in this one run. The highest level runs once more with filters on: a file that gets
// a filter shows it with the size gain, and the totals with filters sum those runs. In-memory
// decoding is also compared with libdeflate and libzstd, loaded at run time when the system has
// them: peers are measured, never linked.
//
// lz_peer_bench [--levels 1,3,5] [--runs N] [--decode-only] FILE...
//
// --decode-only leaves out the command-line tools and the filter pass: the quick loop for work
// on the decoder, still with libdeflate and libzstd measured in the same run.

#include "pack/lz_encoder.h"
#include "unpack/unpacker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point A, Clock::time_point B) {
  return std::chrono::duration<double>(B - A).count();
}

// A file that cannot be opened gives an empty vector, which main skips just like an empty file.
Bytes ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// Holds references, so the packed data and the output must outlive it. Out must already have the
// full decoded size, since writes do not grow it. The caller sets Pos and Written back to 0 before
// each decode.
class BufferIo : public UnpackIo {
public:
  BufferIo(const Bytes& Packed, Bytes& Output) : In(Packed), Out(Output) {}
  int32_t ReadPacked(uint8_t* Data, int32_t Count) override {
    // A request beyond the end is cut to the bytes left, so the decoder sees 0 once the input is
    // used up.
    const size_t N = std::min(static_cast<size_t>(Count), In.size() - Pos);
    std::memcpy(Data, In.data() + Pos, N);
    Pos += N;
    return static_cast<int32_t>(N);
  }
  void WriteUnpacked(const uint8_t* Data, size_t Count) override {
    std::memcpy(Out.data() + Written, Data, Count);
    Written += Count;
  }
  const Bytes& In;
  Bytes& Out;
  size_t Pos = 0;
  size_t Written = 0;
};

// Runs a shell command; returns its wall time, or a negative value when it failed.
double TimeCommand(const std::string& Command) {
  // The time spans the whole of system(), so starting the shell and the tool counts towards the
  // tool's figures.
  const auto A = Clock::now();
  const int Status = std::system(Command.c_str());
  const auto B = Clock::now();
  if (Status != 0) return -1;
  return Seconds(A, B);
}

// Opening at the end makes tellg the size. A file that cannot be opened gives -1.
long FileSize(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary | std::ios::ate);
  return In ? static_cast<long>(In.tellg()) : -1;
}

// One row of the table, or the sum of such rows in Totals. Name is the key that joins them. Sizes
// are doubles because they are used in ratios, and a time of 0 or less means there is no speed to
// show.
struct Result {
  std::string Name;
  double Packed = 0;
  double CompressSeconds = 0;
  double DecompressSeconds = 0;
  bool Ok = true;
};

// The switch has no default, so compilers that check enum switches can point out a filter added
// without a name here.
const char* FilterName(StandardFilter Filter) {
  switch (Filter) {
  case FILTER_X86_CALL:
    return "x86";
  case FILTER_X86_CALL_JUMP:
    return "x86j";
  case FILTER_IA64:
    return "ia64";
  case FILTER_RGB:
    return "rgb";
  case FILTER_AUDIO:
    return "audio";
  case FILTER_DELTA:
    return "delta";
  case FILTER_UPCASE:
    return "upcase";
  case FILTER_NONE:
    break;
  }
  return "none";
}

struct PeerTool {
  std::string Name;
  std::string Compress;   // %s = input, %o = output
  std::string Decompress; // %s = packed input
};

// Puts the paths in single quotes so that the shell keeps spaces in them together: "gzip -9 -c %s
// > %o" with "a b" and "/tmp/x" becomes "gzip -9 -c 'a b' > '/tmp/x'".
std::string Fill(std::string Pattern, const std::string& In, const std::string& Out) {
  for (size_t P; (P = Pattern.find("%s")) != std::string::npos;)
    Pattern.replace(P, 2, "'" + In + "'");
  for (size_t P; (P = Pattern.find("%o")) != std::string::npos;)
    Pattern.replace(P, 2, "'" + Out + "'");
  return Pattern;
}

// libdeflate and libzstd through dlopen, for in-memory decoding speed.
struct Libdeflate {
  // Must stay the first member: the initializers below run in declaration order and read it. When
  // the library is absent it is null, and so are all the function pointers.
  void* Handle = dlopen("libdeflate.so.0", RTLD_NOW);
  using AllocC = void* (*)(int);
  using Compress = size_t (*)(void*, const void*, size_t, void*, size_t);
  using AllocD = void* (*)();
  using Decompress = int (*)(void*, const void*, size_t, void*, size_t, size_t*);
  AllocC NewCompressor =
      Handle ? reinterpret_cast<AllocC>(dlsym(Handle, "libdeflate_alloc_compressor")) : nullptr;
  Compress DeflateCompress =
      Handle ? reinterpret_cast<Compress>(dlsym(Handle, "libdeflate_deflate_compress")) : nullptr;
  AllocD NewDecompressor =
      Handle ? reinterpret_cast<AllocD>(dlsym(Handle, "libdeflate_alloc_decompressor")) : nullptr;
  Decompress DeflateDecompress =
      Handle ? reinterpret_cast<Decompress>(dlsym(Handle, "libdeflate_deflate_decompress"))
             : nullptr;
  // One missing symbol counts as a missing library, so callers need no further checks before
  // calling through the pointers.
  bool Usable() const {
    return NewCompressor && DeflateCompress && NewDecompressor && DeflateDecompress;
  }
};

// Works as Libdeflate does: Handle comes first, and Usable must hold before a pointer is called.
struct Libzstd {
  void* Handle = dlopen("libzstd.so.1", RTLD_NOW);
  using Compress = size_t (*)(void*, size_t, const void*, size_t, int);
  using Decompress = size_t (*)(void*, size_t, const void*, size_t);
  using Bound = size_t (*)(size_t);
  Compress ZCompress =
      Handle ? reinterpret_cast<Compress>(dlsym(Handle, "ZSTD_compress")) : nullptr;
  Decompress ZDecompress =
      Handle ? reinterpret_cast<Decompress>(dlsym(Handle, "ZSTD_decompress")) : nullptr;
  Bound ZBound = Handle ? reinterpret_cast<Bound>(dlsym(Handle, "ZSTD_compressBound")) : nullptr;
  bool Usable() const { return ZCompress && ZDecompress && ZBound; }
};

// Takes the fastest run, since other load on the machine can only add time. Runs must be at least
// 1, or the starting value of 1e30 comes back as the result; main ensures that.
template <typename F> double BestOf(int Runs, F&& Work) {
  double Best = 1e30;
  for (int I = 0; I < Runs; ++I) {
    const auto A = Clock::now();
    Work();
    Best = std::min(Best, Seconds(A, Clock::now()));
  }
  return Best;
}

// Both speeds are in unpacked bytes, whichever the direction, so coders with different ratios can
// be compared. For example, 10,000,000 bytes packed to 2,500,000 in 2 s print as 0.250 and 5.00.
// The tests on the times turn a failed command's -1 into 0.00.
void PrintRow(const char* File, const Result& R, double Size) {
  std::printf("%-22s %-12s %12.0f %7.3f %9.2f %9.2f%s\n", File, R.Name.c_str(), R.Packed,
              R.Packed / Size, R.CompressSeconds > 0 ? Size / R.CompressSeconds / 1e6 : 0.0,
              R.DecompressSeconds > 0 ? Size / R.DecompressSeconds / 1e6 : 0.0,
              R.Ok ? "" : "  MISMATCH");
}

} // namespace

// Each coder yields a Result per file, which is printed at once and merged into Totals by name.
// The closing ratios look those names up again, so a name changed in RunVok, Tools or the library
// blocks must change in the Find calls too, or its ratio lines silently disappear.
int main(int Argc, char** Argv) {
  std::vector<int> Levels = {1, 2, 3, 4, 5};
  int Runs = 3;
  bool DecodeOnly = false;
  std::vector<std::string> Files;
  for (int I = 1; I < Argc; ++I) {
    const std::string A = Argv[I];
    // The bounds test protects the Argv[++I] below. An option that ends the command line without
    // its value falls through and is taken as a file name.
    if (A == "--levels" && I + 1 < Argc) {
      Levels.clear();
      // atoi stops at the comma, then the inner loop moves to it and the next test steps over it:
      // "1,3,5" gives 1, 3 and 5. An empty value leaves Levels empty, which leads to the usage
      // text.
      for (const char* P = Argv[++I]; *P;) {
        Levels.push_back(std::atoi(P));
        while (*P && *P != ',')
          ++P;
        if (*P == ',') ++P;
      }
    } else if (A == "--runs" && I + 1 < Argc) {
      Runs = std::max(1, std::atoi(Argv[++I]));
    } else if (A == "--decode-only") {
      DecodeOnly = true;
    } else {
      Files.push_back(A);
    }
  }
  // The code below relies on Levels.back() being the highest level.
  std::sort(Levels.begin(), Levels.end());
  if (Files.empty() || Levels.empty()) {
    std::fprintf(stderr,
                 "usage: lz_peer_bench [--levels 1,3,5] [--runs N] [--decode-only] FILE...\n");
    return 2;
  }

  // The decompressors write to /dev/null, so their times hold no disk writes. -T1 keeps xz and
  // zstd to one worker thread, nearer to the single-threaded library calls they are compared with.
  std::vector<PeerTool> Tools = {
      {"gzip -9", "gzip -9 -c %s > %o", "gzip -d -c %s > /dev/null"},
      {"xz -9", "xz -9 -T1 -c %s > %o", "xz -d -T1 -c %s > /dev/null"},
      {"zstd -19", "zstd -q -19 -T1 -c %s > %o", "zstd -q -d -c %s > /dev/null"},
  };
  if (DecodeOnly) Tools.clear();
  Libdeflate Deflate;
  Libzstd Zstd;
  // Must be a writable array, because mkstemp replaces the X's in place. It also creates the file,
  // and since just the name is needed, the descriptor is closed. The tools then overwrite the file
  // through the shell's redirection.
  char TempName[] = "/tmp/lz_peer_benchXXXXXX";
  const int Fd = mkstemp(TempName);
  if (Fd >= 0) close(Fd);
  const std::string Temp = TempName;

  // Totals by result name, in first-seen order.
  std::vector<Result> Totals;
  double TotalSize = 0;
  // Adds a row to the total of the same name or starts a new one. One failed file marks the whole
  // total, because Ok is combined with &&.
  const auto AddTotal = [&](const Result& R) {
    for (Result& T : Totals) {
      if (T.Name == R.Name) {
        T.Packed += R.Packed;
        T.CompressSeconds += R.CompressSeconds;
        T.DecompressSeconds += R.DecompressSeconds;
        T.Ok = T.Ok && R.Ok;
        return;
      }
    }
    Totals.push_back(R);
  };

  std::printf("%-22s %-12s %12s %7s %9s %9s\n", "file", "coder", "packed", "ratio", "comp MB/s",
              "dec MB/s");
  for (const std::string& Path : Files) {
    const Bytes Data = ReadFile(Path);
    // Skipped before TotalSize grows; Size is also a divisor in PrintRow.
    if (Data.empty()) continue;
    const double Size = static_cast<double>(Data.size());
    TotalSize += Size;
    const char* Short =
        std::strrchr(Path.c_str(), '/') ? std::strrchr(Path.c_str(), '/') + 1 : Path.c_str();

    // One vok run at Level; the decoder is one for all runs, as an extraction keeps one (its
    // window is allocated once).
    const auto RunVok = [&](int Level, bool Filters, StandardFilter* Chosen) {
      Result R;
      R.Name = "vok -m" + std::to_string(Level);
      Bytes Packed;
      // The inner block ends the encoder's life before the clock is read again, so its
      // construction and destruction are part of the compression time. LastFilter has to be read
      // inside the block.
      const auto A = Clock::now();
      {
        LzEncoder Encoder(Level, Filters);
        Packed = Encoder.EncodeBytes(Data.data(), Data.size(), false);
        if (Chosen) *Chosen = Encoder.LastFilter();
      }
      R.CompressSeconds = Seconds(A, Clock::now());
      R.Packed = static_cast<double>(Packed.size());
      Bytes Out(Data.size());
      BufferIo Io(Packed, Out);
      Unpacker U(&Io);
      U.Init();
      R.DecompressSeconds = BestOf(Runs, [&] {
        // BestOf decodes the same stream several times, so each run must start again at the first
        // packed byte and the first output byte.
        Io.Pos = Io.Written = 0;
        U.SetTargetSize(static_cast<int64_t>(Data.size()));
        U.DecodeFile(29, false);
      });
      // Checked after the timing, on the output of the last run.
      R.Ok = Out == Data;
      return R;
    };
    Result Best;
    Result Default;
    for (int Level : Levels) {
      const Result R = RunVok(Level, false, nullptr);
      PrintRow(Short, R, Size);
      AddTotal(R);
      // Best is the highest level's run here, not the smallest: the filtered run below uses the
      // same level, so the two differ in the filters alone.
      if (Level == Levels.back()) Best = R;
      // Stays at zero when the default level is not in the list, which suppresses the libdeflate
      // comparison below.
      if (Level == LZ_DEFAULT_LEVEL) Default = R;
    }
    if (!DecodeOnly) {
      StandardFilter Chosen = FILTER_NONE;
      Result R = RunVok(Levels.back(), true, &Chosen);
      R.Name += " +" + std::string(FilterName(Chosen));
      if (Chosen != FILTER_NONE) {
        PrintRow(Short, R, Size);
        // Above 1 the filter pays off: 1000 bytes without it and 950 with it give 1.053.
        std::printf("%-22s %-12s size without / with the filter: %.3f\n", Short, "",
                    Best.Packed / R.Packed);
      }
      // Files without a filter count in the filtered total with their plain run.
      Result Total = Chosen != FILTER_NONE ? R : Best;
      // A name without the filter's own, so that files with different filters add up in one total.
      Total.Name = "vok -m" + std::to_string(Levels.back()) + " +filters";
      AddTotal(Total);
    }
    for (const PeerTool& T : Tools) {
      Result R;
      R.Name = T.Name;
      // The order matters: the command fills the temporary file, FileSize measures it, and the
      // decompression reads it before the next tool overwrites it.
      R.CompressSeconds = TimeCommand(Fill(T.Compress, Path, Temp));
      R.Packed = static_cast<double>(FileSize(Temp));
      // The decompression patterns hold no %o, so the output path can be empty.
      R.DecompressSeconds = BestOf(Runs, [&] { (void)TimeCommand(Fill(T.Decompress, Temp, "")); });
      // Reflects the compression command's exit status; the tool's decoded bytes go to /dev/null
      // and are not compared.
      R.Ok = R.CompressSeconds >= 0;
      PrintRow(Short, R, Size);
      AddTotal(R);
    }
    if (Deflate.Usable()) {
      Result R;
      R.Name = "libdeflate12";
      void* C = Deflate.NewCompressor(12);
      // An eighth plus 1024 bytes on top leaves room for data that does not compress: 800 bytes
      // get a buffer of 1924. The vector is cut to the real length after the call.
      Bytes Packed(Data.size() + Data.size() / 8 + 1024);
      const auto A = Clock::now();
      const size_t N =
          Deflate.DeflateCompress(C, Data.data(), Data.size(), Packed.data(), Packed.size());
      R.CompressSeconds = Seconds(A, Clock::now());
      Packed.resize(N);
      R.Packed = static_cast<double>(N);
      void* D = Deflate.NewDecompressor();
      Bytes Out(Data.size());
      R.DecompressSeconds = BestOf(Runs, [&] {
        size_t Got = 0;
        (void)Deflate.DeflateDecompress(D, Packed.data(), Packed.size(), Out.data(), Out.size(),
                                        &Got);
      });
      R.Ok = Out == Data;
      PrintRow(Short, R, Size);
      AddTotal(R);
      // Both decoded the same bytes, so the speed ratio is the inverse of the times: 2.0 s for
      // libdeflate against 2.5 s for the default level gives 0.800.
      if (Default.DecompressSeconds > 0)
        std::printf("%-22s %-12s decoding speed of the default level / libdeflate: %.3f\n", Short,
                    "", R.DecompressSeconds / Default.DecompressSeconds);
    }
    if (Zstd.Usable()) {
      Result R;
      R.Name = "libzstd19";
      // ZSTD_compressBound is the worst-case packed size, so the compression cannot run out of
      // room.
      Bytes Packed(Zstd.ZBound(Data.size()));
      const auto A = Clock::now();
      const size_t N = Zstd.ZCompress(Packed.data(), Packed.size(), Data.data(), Data.size(), 19);
      R.CompressSeconds = Seconds(A, Clock::now());
      Packed.resize(N);
      R.Packed = static_cast<double>(N);
      Bytes Out(Data.size());
      R.DecompressSeconds = BestOf(Runs, [&] {
        (void)Zstd.ZDecompress(Out.data(), Out.size(), Packed.data(), Packed.size());
      });
      R.Ok = Out == Data;
      PrintRow(Short, R, Size);
      AddTotal(R);
    }
    // Shows each file's rows as soon as they are complete, even when stdout is a pipe and fully
    // buffered.
    std::fflush(stdout);
  }
  std::remove(Temp.c_str());

  std::printf("\nTotal over %zu files, %.0f bytes\n", Files.size(), TotalSize);
  for (const Result& T : Totals)
    PrintRow("TOTAL", T, TotalSize);

  // Returns null for a coder that did not run, which the conditions below use to leave out its
  // lines. The pointers lead into Totals, so nothing may be added to it from here on.
  const auto Find = [&](const std::string& Name) -> const Result* {
    for (const Result& T : Totals)
      if (T.Name == Name) return &T;
    return nullptr;
  };
  // Divides the total size by the summed seconds, so large files weigh more than in an average of
  // per-file speeds. The caller checks R for null.
  const auto Speed = [&](const Result* R, bool Decode) {
    const double S = Decode ? R->DecompressSeconds : R->CompressSeconds;
    return S > 0 ? TotalSize / S : 0.0;
  };
  std::printf("\nRatios measured in this run (goal in brackets):\n");
  // Unlike Best in the file loop, this is the level with the smallest total. On a tie the lower
  // level stays, as Levels is sorted and the comparison is strict.
  const Result* Best = nullptr;
  for (int Level : Levels)
    if (const Result* R = Find("vok -m" + std::to_string(Level));
        R && (!Best || R->Packed < Best->Packed))
      Best = R;
  const Result* Default = Find("vok -m" + std::to_string(LZ_DEFAULT_LEVEL));
  const Result* Filtered = Find("vok -m" + std::to_string(Levels.back()) + " +filters");
  const Result* Xz = Find("xz -9");
  const Result* Gzip = Find("gzip -9");
  const Result* Zstd19 = Find("zstd -19");
  const Result* Deflate12 = Find("libdeflate12");
  const Result* ZstdLib = Find("libzstd19");
  // From here on a line appears only if both of its sides were measured. Size ratios are better
  // when smaller, speed ratios when larger. The goals are printed for the reader and do not affect
  // the exit status.
  if (Best && Gzip)
    std::printf("  best level size / gzip -9 size:                %.3f  [<= 0.82]\n",
                Best->Packed / Gzip->Packed);
  if (Filtered && Zstd19)
    std::printf("  highest level with filters size / zstd -19:    %.3f  [<= 0.93]\n",
                Filtered->Packed / Zstd19->Packed);
  if (Filtered && Xz)
    std::printf("  highest level with filters size / xz -9:       %.3f  [<= 1.02]\n",
                Filtered->Packed / Xz->Packed);
  if (Default && Zstd19) {
    std::printf("  default level size / zstd -19 size:            %.3f  [<= 1.05]\n",
                Default->Packed / Zstd19->Packed);
    std::printf("  default level compression speed / zstd -19:    %.3f  [>= 1.0]\n",
                Speed(Default, false) / Speed(Zstd19, false));
  }
  if (Default && Deflate12)
    std::printf("  in-memory decoding speed / libdeflate:         %.3f  [>= 0.9]\n",
                Speed(Default, true) / Speed(Deflate12, true));
  if (Default && ZstdLib)
    std::printf("  in-memory decoding speed / libzstd:            %.3f\n",
                Speed(Default, true) / Speed(ZstdLib, true));
  // The tool's time includes process start and file reading, which the in-memory decoder does not
  // pay, so this and the next ratio favour the latter, above all on small files.
  if (Default && Gzip)
    std::printf("  in-memory decoding speed / gzip -d (tool):     %.3f\n",
                Speed(Default, true) / Speed(Gzip, true));
  if (Default && Zstd19)
    std::printf("  in-memory decoding speed / zstd -d (tool):     %.3f\n",
                Speed(Default, true) / Speed(Zstd19, true));
  return 0;
}
