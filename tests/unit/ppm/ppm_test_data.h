#pragma once
// Deterministic inputs for the PPM tests: English-like text, binary-like records, random bytes
// and the numbers vector ("0 1 2 ... 2999 ").

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace ppm_test {

using Bytes = std::vector<uint8_t>;

inline Bytes FromString(const std::string& Text) {
  return Bytes(Text.begin(), Text.end());
}

// The ASCII numbers 0 to Count - 1, each followed by a space.
inline Bytes Numbers(int Count = 3000) {
  std::string Text;
  for (int I = 0; I < Count; I++)
    Text += std::to_string(I) + ' ';
  return FromString(Text);
}

// Sentences of common words with punctuation and line breaks. The word choice depends on the
// previous word, so the text has the short- and long-range structure of prose.
inline Bytes EnglishText(size_t Size, uint32_t Seed = 1) {
  static const char* const Words[] = {
      "the",        "of",       "and",       "to",       "in",      "is",         "that",
      "for",        "it",       "as",        "was",      "with",    "be",         "by",
      "on",         "not",      "he",        "this",     "are",     "or",         "his",
      "from",       "at",       "which",     "but",      "have",    "an",         "had",
      "they",       "you",      "were",      "their",    "one",     "all",        "we",
      "can",        "her",      "has",       "there",    "been",    "if",         "more",
      "when",       "will",     "would",     "who",      "so",      "no",         "archive",
      "program",    "file",     "window",    "model",    "context", "symbol",     "memory",
      "license",    "software", "copy",      "source",   "code",    "work",       "terms",
      "conditions", "public",   "general",   "version",  "free",    "permission", "distribute",
      "modify",     "notice",   "river",     "mountain", "city",    "morning",    "evening",
      "garden",     "letter",   "journey",   "people",   "history", "country",    "government",
      "system",     "number",   "question",  "answer",   "quickly", "slowly",     "because",
      "although",   "however",  "therefore", "between",  "through"};
  constexpr uint32_t WORD_COUNT = sizeof(Words) / sizeof(Words[0]);
  std::mt19937 Random(Seed);
  std::string Text;
  uint32_t Previous = 0;
  int InSentence = 0;
  while (Text.size() < Size) {
    // Half of the time the next word follows from the previous one.
    const uint32_t Pick = Random();
    const uint32_t Word =
        (Pick & 1) != 0 ? (Previous * 7 + (Pick >> 8) % 5) % WORD_COUNT : (Pick >> 8) % WORD_COUNT;
    std::string Next = Words[Word];
    if (InSentence == 0) Next[0] = char(Next[0] - 'a' + 'A');
    Text += Next;
    Previous = Word;
    InSentence++;
    const uint32_t End = Random() % 16;
    if (InSentence > 4 && End == 0) {
      Text += Random() % 4 == 0 ? ".\n" : ". ";
      InSentence = 0;
    } else if (End == 1) {
      Text += ", ";
    } else {
      Text += ' ';
    }
  }
  Text.resize(Size);
  return FromString(Text);
}

// Little-endian records with counters, small fields and zero padding, like program data.
inline Bytes BinaryRecords(size_t Size, uint32_t Seed = 2) {
  std::mt19937 Random(Seed);
  Bytes Data;
  uint32_t Counter = 0x1000;
  while (Data.size() < Size) {
    Counter += 4 + Random() % 8;
    const uint32_t Fields[4] = {Counter, uint32_t(Random() % 256), 0,
                                Random() % 3 == 0 ? 0xFFFFFFFFu : 0};
    for (uint32_t Field : Fields)
      for (int I = 0; I < 4; I++)
        Data.push_back(uint8_t(Field >> (8 * I)));
    if (Random() % 32 == 0) Data.insert(Data.end(), Random() % 300, 0);
  }
  Data.resize(Size);
  return Data;
}

inline Bytes RandomBytes(size_t Size, uint32_t Seed = 3) {
  std::mt19937 Random(Seed);
  Bytes Data(Size);
  for (uint8_t& Byte : Data)
    Byte = uint8_t(Random() >> 24);
  return Data;
}

} // namespace ppm_test
