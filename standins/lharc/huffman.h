// Code lengths and canonical codes for the Huffman trees of the -lh5-
// family: at most 16 bits a code, codes assigned in order of length, then
// of symbol, written from the highest bit.
#pragma once
#include <cstdint>

#include "lh_format.h"

constexpr unsigned kMaxCodeBits = 16;
constexpr unsigned kMaxSymbols = kNc;  // the C tree is the largest

// Gives each symbol with a non-zero frequency its code length, 0 to the
// others; the lengths make a complete code. With fewer than two symbols in
// use every length is 0 (the tree is written in its single-symbol form).
// Returns how many symbols are in use. Equal inputs give equal lengths.
unsigned BuildCodeLengths(const std::uint16_t* freq, unsigned count, std::uint8_t* lengths);

// The canonical code of each symbol from complete code lengths.
void BuildCodes(const std::uint8_t* lengths, unsigned count, std::uint16_t* codes);
