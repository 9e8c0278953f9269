#pragma once
// Seeded synthetic data for LZ round trips: text, source-like code, structured binary records,
// random bytes, zeros, long repeats and a mix, all generated in the test.

#include <cstdint>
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

} // namespace lzcorpus
