#pragma once
// Code lengths for the LZ encoder's Huffman tables: optimal lengths limited to a maximum, and
// the canonical codes the decoder assigns to them (by length, then by symbol).

#include <cstdint>

// Fills Lengths[0..Count) from Freqs: a symbol with frequency 0 gets no code, a lone used symbol
// gets length 1, and no length exceeds MaxLength (at least enough for Count codes).
void BuildCodeLengths(const uint32_t* Freqs, uint32_t Count, uint32_t MaxLength, uint8_t* Lengths);

// The canonical code of each symbol with a length (others get 0).
void BuildCanonicalCodes(const uint8_t* Lengths, uint32_t Count, uint32_t* Codes);
