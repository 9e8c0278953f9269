#pragma once
// Seeded synthetic data for LZ round trips: text, source-like code, structured binary records,
// random bytes, zeros, long repeats and a mix, all generated in the test; and files of the kinds
// the standard filters serve (a 24-bit bitmap, a PCM WAV, fixed-size records, this executable).

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace lzcorpus {

using Bytes = std::vector<uint8_t>;

inline Bytes Text(size_t Size, uint32_t Seed) {
  static const char* const WORDS[] = {
      "the",   "of",      "and",     "window", "stream", "table", "length", "block", "match",
      "a",     "is",      "archive", "data",   "to",     "in",    "that",   "for",   "file",
      "which", "decoder", "symbol",  "with",   "every",  "code",  "bytes",  "first", "last"};
  std::mt19937 Rng(Seed);
  Bytes Out;
  while (Out.size() < Size) {
    const std::string W = WORDS[Rng() % (sizeof(WORDS) / sizeof(WORDS[0]))];
    Out.insert(Out.end(), W.begin(), W.end());
    const uint32_t R = Rng() % 16;
    Out.push_back(R == 0 ? '.' : R == 1 ? ',' : R == 2 ? '\n' : ' ');
  }
  Out.resize(Size);
  return Out;
}

inline Bytes Source(size_t Size, uint32_t Seed) {
  std::mt19937 Rng(Seed);
  Bytes Out;
  int Indent = 0;
  while (Out.size() < Size) {
    std::string Line(static_cast<size_t>(Indent) * 2, ' ');
    switch (Rng() % 6) {
    case 0:
      Line += "if (Count" + std::to_string(Rng() % 50) + " > Limit) {";
      ++Indent;
      break;
    case 1:
      if (Indent > 0) {
        --Indent;
        Line = std::string(static_cast<size_t>(Indent) * 2, ' ') + "}";
      }
      break;
    case 2:
      Line += "Value = Table[" + std::to_string(Rng() % 300) + "] + Offset;";
      break;
    case 3:
      Line += "// keeps the window position modulo its size";
      break;
    default:
      Line += "Result += Read" + std::to_string(Rng() % 8) + "(Input, " +
              std::to_string(Rng() % 1000) + ");";
      break;
    }
    Line += '\n';
    Out.insert(Out.end(), Line.begin(), Line.end());
  }
  Out.resize(Size);
  return Out;
}

inline Bytes Records(size_t Size, uint32_t Seed) {
  std::mt19937 Rng(Seed);
  Bytes Out;
  uint32_t Id = 1000;
  while (Out.size() < Size) {
    Id += 1 + Rng() % 3;
    const uint32_t Fields[4] = {Id, static_cast<uint32_t>(0x10000u + (Rng() % 16) * 16),
                                static_cast<uint32_t>(Rng() % 7), 0xDEADBEEF};
    for (uint32_t F : Fields)
      for (int B = 0; B < 4; ++B)
        Out.push_back(static_cast<uint8_t>(F >> (8 * B)));
  }
  Out.resize(Size);
  return Out;
}

inline Bytes Random(size_t Size, uint32_t Seed) {
  std::mt19937 Rng(Seed);
  Bytes Out(Size);
  for (uint8_t& B : Out)
    B = static_cast<uint8_t>(Rng());
  return Out;
}

inline Bytes Zeros(size_t Size) {
  return Bytes(Size, 0);
}

// A random block repeated with a few changes: long matches at one large distance.
inline Bytes Repeats(size_t Size, size_t Period, uint32_t Seed) {
  std::mt19937 Rng(Seed);
  Bytes Unit = Random(Period, Seed);
  Bytes Out;
  while (Out.size() < Size) {
    Unit[Rng() % Unit.size()] ^= 0x55;
    Out.insert(Out.end(), Unit.begin(), Unit.end());
  }
  Out.resize(Size);
  return Out;
}

// Pieces of every kind, back to back.
inline Bytes Mixed(size_t Size, uint32_t Seed) {
  std::mt19937 Rng(Seed);
  Bytes Out;
  while (Out.size() < Size) {
    const size_t Piece = 1000 + Rng() % 20000;
    Bytes Part;
    switch (Rng() % 5) {
    case 0:
      Part = Text(Piece, Rng());
      break;
    case 1:
      Part = Source(Piece, Rng());
      break;
    case 2:
      Part = Records(Piece, Rng());
      break;
    case 3:
      Part = Random(Piece / 8, Rng());
      break;
    default:
      Part = Zeros(Piece / 4);
      break;
    }
    Out.insert(Out.end(), Part.begin(), Part.end());
  }
  Out.resize(Size);
  return Out;
}

inline void PutLe(Bytes& Out, size_t At, uint32_t Value, int Count) {
  for (int I = 0; I < Count; ++I)
    Out[At + size_t(I)] = static_cast<uint8_t>(Value >> (8 * I));
}

// A 24-bit bitmap (rows of whole pixels when Width is a multiple of 4): gradients with a little
// noise. A negative Height is a top-down bitmap.
inline Bytes Bitmap(uint32_t Width, int32_t Height, uint32_t Seed) {
  const uint32_t Stride = (Width * 3 + 3) & ~3u;
  const uint32_t Rows = static_cast<uint32_t>(Height < 0 ? -Height : Height);
  Bytes B(54 + size_t{Stride} * Rows);
  B[0] = 'B';
  B[1] = 'M';
  PutLe(B, 2, static_cast<uint32_t>(B.size()), 4);
  PutLe(B, 10, 54, 4);
  PutLe(B, 14, 40, 4);
  PutLe(B, 18, Width, 4);
  PutLe(B, 22, static_cast<uint32_t>(Height), 4);
  PutLe(B, 26, 1, 2);
  PutLe(B, 28, 24, 2);
  std::mt19937 Rng(Seed);
  for (uint32_t Y = 0; Y < Rows; ++Y)
    for (uint32_t X = 0; X < Width; ++X)
      for (uint32_t C = 0; C < 3; ++C)
        B[54 + size_t{Y} * Stride + X * 3 + C] =
            static_cast<uint8_t>(X * (C + 1) / 2 + Y + Rng() % 3);
  return B;
}

// A 16-bit PCM WAV of Channels channels with a few tones and some noise; Quiet makes it a slow
// tone broken by silence, as speech is.
inline Bytes Wave(uint32_t Frames, uint32_t Channels, uint32_t Seed, bool Quiet = false) {
  const uint32_t FrameBytes = 2 * Channels;
  Bytes W(44 + size_t{Frames} * FrameBytes);
  std::memcpy(&W[0], "RIFF", 4);
  PutLe(W, 4, static_cast<uint32_t>(W.size() - 8), 4);
  std::memcpy(&W[8], "WAVEfmt ", 8);
  PutLe(W, 16, 16, 4);
  PutLe(W, 20, 1, 2);
  PutLe(W, 22, Channels, 2);
  PutLe(W, 24, 22050, 4);
  PutLe(W, 28, 22050 * FrameBytes, 4);
  PutLe(W, 32, FrameBytes, 2);
  PutLe(W, 34, 16, 2);
  std::memcpy(&W[36], "data", 4);
  PutLe(W, 40, Frames * FrameBytes, 4);
  std::mt19937 Rng(Seed);
  for (uint32_t I = 0; I < Frames; ++I)
    for (uint32_t C = 0; C < Channels; ++C) {
      const double T = I * (0.011 + 0.004 * C);
      const double V = Quiet
                           ? ((I / 4000) % 2 == 0 ? 0.0 : 3000 * std::sin(T / 4))
                           : 7000 * std::sin(T) + 3000 * std::sin(T * 2.7 + C) + double(Rng() % 64);
      PutLe(W, 44 + size_t{I} * FrameBytes + 2 * C, static_cast<uint32_t>(int32_t(V)), 2);
    }
  return W;
}

// Records of 12 bytes: a counter, a slowly growing value and a constant.
inline Bytes CountedRecords(uint32_t Count) {
  Bytes D(size_t{Count} * 12);
  for (uint32_t I = 0; I < Count; ++I) {
    PutLe(D, size_t{I} * 12, I, 4);
    PutLe(D, size_t{I} * 12 + 4, 100000 + I * 3, 4);
    PutLe(D, size_t{I} * 12 + 8, 0xDEAD, 4);
  }
  return D;
}

// The running test program (an x86 ELF executable), at most Limit bytes of it.
inline Bytes OwnExecutable(size_t Limit) {
  std::ifstream In("/proc/self/exe", std::ios::binary);
  Bytes Out(std::istreambuf_iterator<char>(In), (std::istreambuf_iterator<char>()));
  if (Out.size() > Limit) Out.resize(Limit);
  return Out;
}

} // namespace lzcorpus
