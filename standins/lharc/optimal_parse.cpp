#include "optimal_parse.h"

#include "huffman.h"
#include "match_finder.h"
#include "symbol_store.h"

namespace {

// Per position of the stretch: the cheapest cost to reach it and the step
// that does (length - 1, 0 for a literal; the distance). After the parse
// the steps are turned around to lead forward from each chosen position.
// Costs fit 16 bits: the literals alone reach any position within 16 bits a
// byte, and no step adds more than 47.
constexpr std::uint16_t kUnreached = 0xFFFF;
static_assert(16 * kStretch + 47 < kUnreached);
std::uint16_t cost[kStretch + 1];
std::uint8_t stepLength[kStretch + 1];
std::uint16_t stepDistance[kStretch + 1];
unsigned parsed;
// After a match this long the positions it covers start no steps of their
// own: they would find the same match again, shifted. Program code repeats
// whole instruction sequences of 32 bytes and more; searching inside them
// took a third of the time on DOS and won under 0.1%.
constexpr unsigned kTakeWhole = 32;
Match matches[kMaxMatches];
std::uint16_t weight[kNc];

void TurnSteps(unsigned n)
{
    unsigned at = n;
    unsigned length = stepLength[at] + 1u;
    std::uint16_t distance = stepDistance[at];
    while (at > 0) {
        unsigned start = at - length;
        unsigned nextLength = stepLength[start] + 1u;
        std::uint16_t nextDistance = stepDistance[start];
        stepLength[start] = static_cast<std::uint8_t>(length - 1);
        stepDistance[start] = distance;
        at = start;
        length = nextLength;
        distance = nextDistance;
    }
}

}  // namespace

void DefaultModel(CostModel& model)
{
    for (unsigned i = 0; i < 256; ++i) model.literal[i] = 9;
    for (unsigned l = kMinMatch; l <= kMaxMatch; ++l) {
        unsigned bits = l <= 4 ? 5 : l <= 6 ? 6 : l <= 10 ? 7 : l <= 18 ? 8 : 9;
        model.length[l - kMinMatch] = static_cast<std::uint8_t>(bits);
    }
    for (unsigned k = 0; k < kMaxNp; ++k) model.position[k] = static_cast<std::uint8_t>(4 + PositionExtraBits(k));
}

void ModelFromCounts(const BlockCounts& counts, const LhMethod& method, std::uint32_t reach,
                     CostModel& model)
{
    std::uint8_t lengths[kNc];
    for (unsigned i = 0; i < kNc; ++i) weight[i] = static_cast<std::uint16_t>(2 * counts.c[i] + 1);
    BuildCodeLengths(weight, kNc, lengths);
    for (unsigned i = 0; i < 256; ++i) model.literal[i] = lengths[i];
    for (unsigned i = 256; i < kNc; ++i) model.length[i - 256] = lengths[i];
    unsigned codes = reach == 0 ? 1 : PositionCode(reach - 1) + 1;
    if (codes > method.np) codes = method.np;
    for (unsigned k = 0; k < kMaxNp; ++k) weight[k] = static_cast<std::uint16_t>(k < codes ? 2 * counts.p[k] + 1 : 0);
    BuildCodeLengths(weight, method.np, lengths);
    for (unsigned k = 0; k < kMaxNp; ++k)
        model.position[k] = static_cast<std::uint8_t>(k < codes ? lengths[k] + PositionExtraBits(k) : 255);
}

void ParseStretch(std::uint32_t start, unsigned n, const std::uint8_t* bytes,
                  const LhMethod& method, const CostModel& model)
{
    cost[0] = 0;
    for (unsigned i = 1; i <= n; ++i) cost[i] = kUnreached;
    for (unsigned i = 0; i < n; ++i) {
        unsigned base = cost[i];
        unsigned literal = base + model.literal[bytes[i]];
        if (literal < cost[i + 1]) {
            cost[i + 1] = static_cast<std::uint16_t>(literal);
            stepLength[i + 1] = 0;
            stepDistance[i + 1] = 0;
        }
        unsigned found = 0;
        unsigned limit = n - i < kMaxMatch ? n - i : kMaxMatch;
        if (limit >= kMinMatch)
            found = FindMatches(start + i, limit, method.maxDistance, bytes + i, matches);
        if (found == 0) continue;
        // Every length up to the longest, each at the nearest distance that
        // gives it.
        unsigned k = 0;
        unsigned positionBits = model.position[PositionCode(matches[0].distance - 1u)];
        unsigned longest = matches[found - 1].length;
        for (unsigned length = kMinMatch; length <= longest; ++length) {
            if (length > matches[k].length) {
                ++k;
                positionBits = model.position[PositionCode(matches[k].distance - 1u)];
            }
            unsigned total = base + model.length[length - kMinMatch] + positionBits;
            if (total < cost[i + length]) {
                cost[i + length] = static_cast<std::uint16_t>(total);
                stepLength[i + length] = static_cast<std::uint8_t>(length - 1);
                stepDistance[i + length] = matches[k].distance;
            }
        }
        if (longest >= kTakeWhole) i += longest - 1;
    }
    TurnSteps(n);
    parsed = n;
}

void TakeParse(const std::uint8_t* bytes, BlockCounts& counts, bool store)
{
    for (unsigned i = 0; i < parsed;) {
        unsigned length = stepLength[i] + 1u;
        unsigned c = length == 1 ? bytes[i] : 256 + length - kMinMatch;
        unsigned p = length == 1 ? 0 : stepDistance[i] - 1u;
        CountSymbol(counts, c, p);
        if (store) StoreSymbol(c, p);
        i += length;
    }
    if (store) StoreFlush();
}
