/*
 * Chooses the cheapest coding of a stretch by extending the lowest known cost at each position
 * forward through a literal or a match. The costs come from a model, either a fixed first estimate
 * or code lengths built from counted symbols. ParseStretch leaves its chosen steps in the shared
 * Encoder.parse arrays and TakeParse reads them from there, so a parse must be taken before the
 * next one overwrites it, and with the same bytes.
 */
#include "optimal_parse.h"

#include "encoder_state.h"
#include "huffman.h"
#include "match_finder.h"
#include "symbol_store.h"

namespace {

// The parse's costs (Encoder.parse.cost) fit 16 bits: the literals alone
// reach any position within 16 bits a byte, and no step adds more than 47.
constexpr std::uint16_t kUnreached = 0xFFFF;
static_assert(16 * kStretch + 47 < kUnreached);
// After a match this long the positions it covers start no steps of their
// own: they would find the same match again, shifted. Program code repeats
// whole instruction sequences of 32 bytes and more; searching inside them
// took a third of the time on DOS and won under 0.1%.
constexpr unsigned kTakeWhole = 32;

// The search records each step at the position where it ends; this walks back from `n` and moves
// each to where it starts. With n = 5, a literal then a match of 4 sit at 1 and 5 and end up at 0
// and 1.
void TurnSteps(unsigned n)
{
    unsigned at = n;
    unsigned length = Encoder.parse.stepLength[at] + 1u;
    std::uint16_t distance = Encoder.parse.stepDistance[at];
    while (at > 0) {
        unsigned start = at - length;
        // The step ending at `start` must be read before its slot is overwritten. At 0 the value
        // read is stale, but the loop ends before using it.
        unsigned nextLength = Encoder.parse.stepLength[start] + 1u;
        std::uint16_t nextDistance = Encoder.parse.stepDistance[start];
        Encoder.parse.stepLength[start] = static_cast<std::uint8_t>(length - 1);
        Encoder.parse.stepDistance[start] = distance;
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
    for (unsigned k = 0; k < kMaxNp; ++k)
        model.position[k] = static_cast<std::uint8_t>(4 + PositionExtraBits(k));
}

void ModelFromCounts(const BlockCounts& counts, const LhMethod& method, std::uint32_t reach,
                     CostModel& model)
{
    std::uint8_t lengths[kNc];
    for (unsigned i = 0; i < kNc; ++i)
        Encoder.parse.weight[i] = static_cast<std::uint16_t>(2 * counts.c[i] + 1);
    BuildCodeLengths(Encoder.parse.weight, kNc, lengths);
    for (unsigned i = 0; i < 256; ++i) model.literal[i] = lengths[i];
    for (unsigned i = 256; i < kNc; ++i) model.length[i - 256] = lengths[i];
    // Position codes stand for distance - 1; a reach of 0 still keeps one code.
    unsigned codes = reach == 0 ? 1 : PositionCode(reach - 1) + 1;
    if (codes > method.np) codes = method.np;
    for (unsigned k = 0; k < kMaxNp; ++k)
        Encoder.parse.weight[k] = static_cast<std::uint16_t>(k < codes ? 2 * counts.p[k] + 1 : 0);
    BuildCodeLengths(Encoder.parse.weight, method.np, lengths);
    for (unsigned k = 0; k < kMaxNp; ++k)
        model.position[k] =
            static_cast<std::uint8_t>(k < codes ? lengths[k] + PositionExtraBits(k) : 255);
}

void ParseStretch(std::uint32_t start, unsigned n, const std::uint8_t* bytes,
                  const LhMethod& method, const CostModel& model)
{
    Encoder.parse.cost[0] = 0;
    for (unsigned i = 1; i <= n; ++i) Encoder.parse.cost[i] = kUnreached;
    // Steps only lead forward, so cost[i] is final once the loop gets here.
    for (unsigned i = 0; i < n; ++i) {
        unsigned base = Encoder.parse.cost[i];
        unsigned literal = base + model.literal[bytes[i]];
        if (literal < Encoder.parse.cost[i + 1]) {
            Encoder.parse.cost[i + 1] = static_cast<std::uint16_t>(literal);
            Encoder.parse.stepLength[i + 1] = 0;
            Encoder.parse.stepDistance[i + 1] = 0;
        }
        unsigned found = 0;
        // Capping at the bytes left makes the parse end exactly at `n`.
        unsigned limit = n - i < kMaxMatch ? n - i : kMaxMatch;
        if (limit >= kMinMatch)
            found =
                FindMatches(start + i, limit, method.maxDistance, bytes + i, Encoder.parse.matches);
        if (found == 0) continue;
        // Every length up to the longest, each at the nearest distance that
        // gives it.
        unsigned k = 0;
        unsigned positionBits =
            model.position[PositionCode(Encoder.parse.matches[0].distance - 1u)];
        unsigned longest = Encoder.parse.matches[found - 1].length;
        for (unsigned length = kMinMatch; length <= longest; ++length) {
            // Match lengths strictly rise, so one advance is enough: with matches of 4 and 7,
            // lengths 3 and 4 use the first distance, 5 to 7 the second.
            if (length > Encoder.parse.matches[k].length) {
                ++k;
                positionBits = model.position[PositionCode(Encoder.parse.matches[k].distance - 1u)];
            }
            unsigned total = base + model.length[length - kMinMatch] + positionBits;
            if (total < Encoder.parse.cost[i + length]) {
                Encoder.parse.cost[i + length] = static_cast<std::uint16_t>(total);
                Encoder.parse.stepLength[i + length] = static_cast<std::uint8_t>(length - 1);
                Encoder.parse.stepDistance[i + length] = Encoder.parse.matches[k].distance;
            }
        }
        // The loop's own increment adds the last one: from 100, a match of 40 resumes at 140,
        // which that match has already given a cost.
        if (longest >= kTakeWhole) i += longest - 1;
    }
    TurnSteps(n);
    Encoder.parse.parsed = n;
}

void TakeParse(const std::uint8_t* bytes, BlockCounts& counts, bool store)
{
    for (unsigned i = 0; i < Encoder.parse.parsed;) {
        unsigned length = Encoder.parse.stepLength[i] + 1u;
        // Length 1 can only be a literal, as matches start at kMinMatch; a match of 3 becomes
        // symbol 256.
        unsigned c = length == 1 ? bytes[i] : 256 + length - kMinMatch;
        unsigned p = length == 1 ? 0 : Encoder.parse.stepDistance[i] - 1u;
        CountSymbol(counts, c, p);
        if (store) StoreSymbol(c, p);
        i += length;
    }
    if (store) StoreFlush();
}
