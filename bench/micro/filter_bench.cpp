// The standard filters on 64 KB blocks: natively, and where a VM program exists, interpreted,
// against memcpy of the same size. Each run also copies the block into VM memory, as a flush
// does. The counters show the order-0 entropy of the block before and after the archiver's
// forward transform (bits per byte), a first look at what the filter gives the compressor.

#include "base/byte_order.h"
#include "pack/forward_filters.h"
#include "pack/vm_programs.h"
#include "unpack/filter_vm.h"
#include "unpack/standard_filters.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace {

// Also the Arg of the registrations below, so that their names end in /65536 and find the memcpy
// of that size. RunFilter itself uses the constant and does not read the Arg.
constexpr uint32_t BLOCK = 64 << 10;

// Takes 64 KB of this program's own file, from offset 32768 on. The resize pads with zeros to at
// least 128 KB, so the slice stays in range even if the file is short or cannot be read.
std::vector<uint8_t> OwnExecutable() {
  std::ifstream In("/proc/self/exe", std::ios::binary);
  std::vector<uint8_t> Data(std::istreambuf_iterator<char>(In), {});
  Data.resize(std::max<size_t>(Data.size(), 2 * BLOCK));
  return std::vector<uint8_t>(Data.begin() + BLOCK / 2, Data.begin() + BLOCK / 2 + BLOCK);
}

// Smooth 24-bit pixels, rows of 768 bytes.
std::vector<uint8_t> Pixels() {
  std::vector<uint8_t> D(BLOCK);
  std::mt19937 R(3);
  // I % 3 is the colour channel, and since 768 is a multiple of 3 it lines up from row to row.
  // Byte 301: 301 / 3 = 100, times 2, over 4 is 50, plus row 0 and noise of 0 to 2. Sums above 255
  // in the late rows wrap.
  for (uint32_t I = 0; I < BLOCK; I++)
    D[I] = uint8_t((I % 768) / 3 * (I % 3 + 1) / 4 + I / 768 + R() % 3);
  return D;
}

// 16-bit stereo samples of two tones.
std::vector<uint8_t> Samples() {
  std::vector<uint8_t> D(BLOCK);
  for (uint32_t I = 0; I < BLOCK / 4; I++) {
    WriteLe16(&D[I * 4], uint16_t(int16_t(9000 * std::sin(I * 0.02))));
    WriteLe16(&D[I * 4 + 2], uint16_t(int16_t(7000 * std::sin(I * 0.031))));
  }
  return D;
}

// Records of 8 bytes: a counter that grows by 7 and a value that changes once in 16 records.
// Record 16 holds 5112 and 1. Each byte is close to the one 8 places back, which suits the 8
// channels of the delta case.
std::vector<uint8_t> Records() {
  std::vector<uint8_t> D(BLOCK);
  for (uint32_t I = 0; I < BLOCK / 8; I++) {
    WriteLe32(&D[I * 8], 5000 + I * 7);
    WriteLe32(&D[I * 8 + 4], I / 16);
  }
  return D;
}

// The sum of -C * log2(C / N) over the byte values, divided by N. Two values used equally often
// give 1 bit, all 256 equally often give 8. Absent values are skipped because log2(0) is not
// finite. Data must not be empty.
double BitsPerByte(const std::vector<uint8_t>& Data) {
  uint32_t Counts[256] = {};
  for (const uint8_t B : Data)
    Counts[B]++;
  double Bits = 0;
  for (const uint32_t C : Counts)
    if (C != 0) Bits -= C * std::log2(double(C) / double(Data.size()));
  return Bits / double(Data.size());
}

// Ties a filter to the generator of its input and to the values that registers 0 and 1 hold when
// its program starts.
struct Case {
  StandardFilter Filter;
  std::vector<uint8_t> (*Make)();
  uint32_t R0, R1;
};

const Case& CaseOf(StandardFilter Filter) {
  static const Case Cases[] = {
      {FILTER_X86_CALL, OwnExecutable, 0, 0}, {FILTER_X86_CALL_JUMP, OwnExecutable, 0, 0},
      {FILTER_RGB, Pixels, 768 + 3, 0},       {FILTER_AUDIO, Samples, 4, 0},
      {FILTER_DELTA, Records, 8, 0},
  };
  for (const Case& C : Cases)
    if (C.Filter == Filter) return C;
  return Cases[0];
}

// Describes to the forward transform what the registers tell the program. For RGB, R0 is 771 and
// taking off 3 gives back the row of 768 bytes; audio and delta use R0 as it is, 4 and 8 channels.
FilterChoice ChoiceOf(const Case& C) {
  FilterChoice Choice;
  Choice.Filter = C.Filter;
  Choice.Channels = C.R0;
  Choice.Stride = C.R0 - 3;
  Choice.DataEnd = BLOCK;
  return Choice;
}

template <bool Interpreted> void RunFilter(benchmark::State& State, StandardFilter Filter) {
  const Case& C = CaseOf(Filter);
  const std::vector<uint8_t> Original = C.Make();
  std::vector<uint8_t> Stored;
  if (!ForwardFilterBlock(ChoiceOf(C), Original.data(), BLOCK, 0, Stored)) {
    State.SkipWithError("the forward transform failed");
    return;
  }
  FilterVm Vm;
  Vm.AllocateVmMemory();
  FilterProgram Program;
  const std::vector<uint8_t> Code =
      Interpreted ? StandardFilterProgram(Filter).Assemble() : StandardFilterBytecode(Filter);
  Vm.ParseProgram(Code.data(), uint32_t(Code.size()), Program);
  // Register 3 points to the globals, 4 holds the block size and 7 the memory size. The first
  // seven are also written to the start of the globals; the eighth goes into the register alone.
  const uint32_t Regs[8] = {C.R0, C.R1, 0, VM_GLOBAL_ADDR, BLOCK, 0, 0, VM_MEMORY_SIZE};
  for (auto _ : State) {
    // A run may change the block, the globals and the registers, so each iteration sets them all
    // up again. Without this the second run would start from the first one's leftovers. The set-up
    // is part of the measured time.
    std::memcpy(Vm.Memory, Stored.data(), BLOCK);
    std::memset(Vm.Memory + VM_GLOBAL_ADDR, 0, VM_FIXED_GLOBAL_SIZE);
    for (uint32_t I = 0; I < 7; I++)
      WriteLe32(Vm.Memory + VM_GLOBAL_ADDR + 4 * I, Regs[I]);
    WriteLe32(Vm.Memory + VM_GLOBAL_ADDR + VM_FIELD_FILTERED_SIZE, BLOCK);
    std::memcpy(Vm.Registers, Regs, sizeof(Regs));
    Vm.Flags = 0;
    benchmark::DoNotOptimize(Vm.Execute(Program.SharedCommands, Program.CommandCount));
    benchmark::ClobberMemory();
  }
  // The program may leave its result elsewhere in VM memory and names the place in this field,
  // which was cleared before the run. Only the last iteration's output is compared, outside the
  // timing.
  const uint32_t Pos = ReadLe32(Vm.Memory + VM_GLOBAL_ADDR + VM_FIELD_FILTERED_POS);
  if (std::memcmp(Vm.Memory + Pos, Original.data(), BLOCK) != 0)
    State.SkipWithError("the filter did not restore the block");
  State.SetBytesProcessed(int64_t(State.iterations()) * BLOCK);
  State.counters["raw_bpb"] = BitsPerByte(Original);
  State.counters["stored_bpb"] = BitsPerByte(Stored);
}

void Native(benchmark::State& State, StandardFilter Filter) {
  RunFilter<false>(State, Filter);
}
void Interpreted(benchmark::State& State, StandardFilter Filter) {
  RunFilter<true>(State, Filter);
}

// Name replaces the default Native/X86, whose own slash would make the ratio report look for a
// memcpy called /X86/65536.
BENCHMARK_CAPTURE(Native, X86, FILTER_X86_CALL)->Name("FilterX86Native")->Arg(BLOCK);
BENCHMARK_CAPTURE(Interpreted, X86, FILTER_X86_CALL)->Name("FilterX86Vm")->Arg(BLOCK);
BENCHMARK_CAPTURE(Native, X86Jump, FILTER_X86_CALL_JUMP)->Name("FilterX86JumpNative")->Arg(BLOCK);
BENCHMARK_CAPTURE(Native, Rgb, FILTER_RGB)->Name("FilterRgbNative")->Arg(BLOCK);
BENCHMARK_CAPTURE(Interpreted, Rgb, FILTER_RGB)->Name("FilterRgbVm")->Arg(BLOCK);
BENCHMARK_CAPTURE(Native, Audio, FILTER_AUDIO)->Name("FilterAudioNative")->Arg(BLOCK);
BENCHMARK_CAPTURE(Interpreted, Audio, FILTER_AUDIO)->Name("FilterAudioVm")->Arg(BLOCK);
BENCHMARK_CAPTURE(Native, Delta, FILTER_DELTA)->Name("FilterDeltaNative")->Arg(BLOCK);

} // namespace
