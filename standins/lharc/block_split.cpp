#include "block_split.h"

#include "symbol_store.h"

namespace {

constexpr unsigned kCandidates = 8;  // cuts tried per stretch, then as many around the best
// The search around the best cut ends once its steps are this short: a cut
// a few symbols off costs a byte or so, and single symbols would take
// another round of trials.
constexpr std::uint32_t kCutPrecision = 4;
BlockCounts whole;
BlockCounts left;
BlockCounts right;
BlockCounts atCut;  // of [from, cut) for the best cut found
const LhMethod* current;
std::uint32_t* blockEnds;
unsigned blockCount;

void Subtract(const BlockCounts& all, const BlockCounts& part, BlockCounts& rest)
{
    for (unsigned i = 0; i < kNc; ++i) rest.c[i] = all.c[i] - part.c[i];
    for (unsigned i = 0; i < kMaxNp; ++i) rest.p[i] = all.p[i] - part.p[i];
    rest.codes = all.codes - part.codes;
}

// Takes a symbol's counts back out.
void Uncount(BlockCounts& counts, const Symbol& symbol)
{
    --counts.c[symbol.c];
    --counts.codes;
    if (symbol.c >= 256) --counts.p[PositionCode(symbol.p)];
}

// Tries cuts at `first`, `first + step`, ... up to `last` inside [from, to),
// whose counts are in `whole`, with `left` holding the counts of [from,
// leftAt) (leftAt at most `first`); keeps the best in `cut`, with the
// counts before it in `atCut`, when it beats `bestBits`.
void TryCuts(std::uint32_t leftAt, std::uint32_t to, std::uint32_t first, std::uint32_t last,
             std::uint32_t step, std::uint32_t& cut, std::uint32_t& bestBits)
{
    StoreReader reader;
    StartReading(reader, leftAt, to);
    std::uint32_t at = leftAt;
    Symbol symbol{};
    for (std::uint32_t candidate = first; candidate <= last; candidate += step) {
        while (at < candidate && ReadSymbol(reader, symbol)) {
            CountSymbol(left, symbol.c, symbol.p);
            ++at;
        }
        Subtract(whole, left, right);
        std::uint32_t bits = BlockBits(left, *current) + BlockBits(right, *current);
        if (bits < bestBits) {
            bestBits = bits;
            cut = candidate;
            atCut = left;
        }
    }
}

void Split(std::uint32_t from, std::uint32_t to)
{
    std::uint32_t length = to - from;
    if (blockCount + 1 >= kMaxBlocks || length < 2 * kMinBlockCodes) {
        blockEnds[blockCount++] = to;
        return;
    }
    std::uint32_t step = length / kCandidates;
    if (step < kMinBlockCodes / 2) step = kMinBlockCodes / 2;
    CountRange(from, to, whole);
    std::uint32_t cut = 0;
    std::uint32_t best = BlockBits(whole, *current);
    ClearCounts(left);
    TryCuts(from, to, from + kMinBlockCodes, to - kMinBlockCodes, step, cut, best);
    if (cut == 0) {
        blockEnds[blockCount++] = to;
        return;
    }
    // Closer and closer around the best cut, down to a few symbols; the
    // counts start from the best cut's, less the symbols below it, so that
    // only the stretch around it is read.
    while (step > kCutPrecision) {
        std::uint32_t fine = step / 8 > 1 ? step / 8 : 1;
        std::uint32_t low = from + kMinBlockCodes;
        if (cut >= low + step - fine) low = cut - step + fine;
        std::uint32_t high = to - kMinBlockCodes;
        if (cut + step - fine <= high) high = cut + step - fine;
        left = atCut;
        StoreReader reader;
        StartReading(reader, low, cut);
        Symbol symbol{};
        while (ReadSymbol(reader, symbol)) Uncount(left, symbol);
        TryCuts(low, to, low, high, fine, cut, best);
        step = fine;
    }
    Split(from, cut);
    Split(cut, to);
}

}  // namespace

void CountRange(std::uint32_t from, std::uint32_t to, BlockCounts& counts)
{
    ClearCounts(counts);
    StoreReader reader;
    StartReading(reader, from, to);
    Symbol symbol{};
    while (ReadSymbol(reader, symbol)) CountSymbol(counts, symbol.c, symbol.p);
}

unsigned ChooseBlocks(std::uint32_t count, const LhMethod& method, std::uint32_t* ends)
{
    current = &method;
    blockEnds = ends;
    blockCount = 0;
    Split(0, count);
    return blockCount;
}
