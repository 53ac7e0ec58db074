// One Huffman block of the -lh5- family: its exact size in bits from the
// symbol counts, and its writing.
#pragma once
#include <cstdint>

#include "lh_format.h"

// Counts of at most a store's symbols and one stretch's.
struct BlockCounts {
    std::uint16_t c[kNc];
    std::uint16_t p[kMaxNp];
    std::uint32_t codes;  // C codes in the block
};

void ClearCounts(BlockCounts& counts);
// The symbols a block codes: a literal (c < 256) or a match length code
// with its p value (distance - 1).
inline void CountSymbol(BlockCounts& counts, unsigned c, unsigned p)
{
    ++counts.c[c];
    ++counts.codes;
    if (c >= 256) ++counts.p[PositionCode(p)];
}

// Bits of the whole block: count field, trees and codes.
std::uint32_t BlockBits(const BlockCounts& counts, const LhMethod& method);
// Builds the block's trees and writes the count field and the trees; the
// codes follow through WriteSymbol.
void WriteBlockHead(const BlockCounts& counts, const LhMethod& method);
void WriteSymbol(unsigned c, unsigned p);
