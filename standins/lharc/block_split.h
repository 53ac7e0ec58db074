// Where the stored symbols are cut into Huffman blocks: a stretch is split
// where its two halves, each with trees of its own, cost fewer bits than
// the stretch as one block; each half is then tried again.
#pragma once
#include <cstdint>

#include "block_coder.h"
#include "lh_format.h"

constexpr unsigned kMaxBlocks = 64;
constexpr std::uint32_t kMinBlockCodes = 256;

// Counts the stored symbols [from, to).
void CountRange(std::uint32_t from, std::uint32_t to, BlockCounts& counts);
// Ends of the blocks for the stored symbols [0, count), rising, the last
// one `count`; gives how many.
unsigned ChooseBlocks(std::uint32_t count, const LhMethod& method, std::uint32_t* ends);
