// The cheapest parse of one stretch of the input into literals and
// matches, under the code lengths of a cost model (forward dynamic
// programming over every length of every match found).
#pragma once
#include <cstdint>

#include "block_coder.h"
#include "lh_format.h"

// The bytes one parse covers. Its working arrays live in the DOS program's
// one 64 KB segment: 1.5 KB keeps that segment under its limit, and costs a
// few bytes in 200 KB against 2 KB.
constexpr unsigned kStretch = 1536;

// Bits of each code, as the block's trees would give them.
struct CostModel {
    std::uint8_t literal[256];
    std::uint8_t length[kMaxMatch - kMinMatch + 1];
    std::uint8_t position[kMaxNp];  // the P code and its extra bits
};

void DefaultModel(CostModel& model);
// Code lengths from counts; every code that can occur gets a length, so
// that no choice is ruled out for lack of counts. `reach` is the longest
// distance that can occur.
void ModelFromCounts(const BlockCounts& counts, const LhMethod& method, std::uint32_t reach,
                     CostModel& model);

// Parses the `n` bytes (at most kStretch) at member position `start`;
// `bytes` holds them and two more where the input has them. The positions
// must have been entered into the match finder, and their search budget
// renewed for a second parse of the same stretch.
void ParseStretch(std::uint32_t start, unsigned n, const std::uint8_t* bytes,
                  const LhMethod& method, const CostModel& model);
// The parse made, in order: counts its symbols, and stores them too when
// `store` is set.
void TakeParse(const std::uint8_t* bytes, BlockCounts& counts, bool store);
