#include "block_split.h"

#include "symbol_store.h"

namespace {

constexpr unsigned kCandidates = 8;  // cuts tried per stretch, then as many around the best

// Trial cuts are judged by an estimate that follows each symbol as it
// crosses the cut: every code costs log2(codes / its count) bits, as an
// ideal code would give it, and each code in use some bits of tree. Only
// the cut found is measured exactly, against the stretch as one block.
constexpr unsigned kFraction = 64;  // estimates count 1/64 bits
constexpr std::uint32_t kTreeBitsPerCode = 3 * kFraction;
constexpr std::uint32_t kTreeBitsPerPosition = 2 * kFraction;

// log2(1 + i / 64) in 1/64 bits, by repeated squaring.
struct MantissaLogs {
    std::uint8_t of[64];
    constexpr MantissaLogs() : of{}
    {
        for (unsigned i = 0; i < 64; ++i) {
            std::uint64_t x = (64 + i) << 10;  // 1 + i/64 in 1/65536
            unsigned bits = 0;
            for (unsigned b = 0; b < 6; ++b) {
                x = x * x >> 16;
                bits <<= 1;
                if (x >= 2u << 16) {
                    x >>= 1;
                    bits |= 1;
                }
            }
            of[i] = static_cast<std::uint8_t>(bits);
        }
    }
};
constexpr MantissaLogs kMantissaLogs{};

// n log2 n in 1/64 bits (0 for 0 and 1); inline in NLogNRise, a call
// elsewhere.
[[gnu::always_inline]] inline std::uint32_t NLogNInline(std::uint32_t n)
{
    if (n < 2) return 0;
    unsigned top = PositionCode(n) - 1;  // the highest bit set
    unsigned mantissa = static_cast<unsigned>((top >= 6 ? n >> (top - 6) : n << (6 - top)) & 63);
    return n * (top * kFraction + kMantissaLogs.of[mantissa]);
}

[[gnu::noinline]] std::uint32_t NLogN(std::uint32_t n) { return NLogNInline(n); }

// NLogN(n + 1) - NLogN(n) in one call: a symbol that crosses a trial cut
// takes two of them for its code, two more for a position.
[[gnu::noinline]] std::uint32_t NLogNRise(std::uint32_t n)
{
    return NLogNInline(n + 1) - NLogNInline(n);
}

// One side of a trial cut: its counts' sums for the estimate.
struct Side {
    std::uint32_t cLogs;  // sum of count log2 count over the C codes
    std::uint32_t pLogs;  // and over the P codes
    std::uint32_t extraBits;
    std::uint32_t cUsed;
    std::uint32_t pUsed;
    std::uint32_t pCount;
};

BlockCounts whole;
BlockCounts left;   // the counts before the cut being tried; right = whole - left
BlockCounts atCut;  // of [from, cut) for the best cut found
Side before;        // of `left`
Side after;         // of whole - left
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

void AddCount(Side& side, unsigned count, bool position)
{
    (position ? side.pLogs : side.cLogs) += NLogN(count);
    if (count != 0) ++(position ? side.pUsed : side.cUsed);
}

// Both sides' sums from `left` and `whole`.
void SumSides()
{
    before = Side{};
    after = Side{};
    for (unsigned i = 0; i < kNc; ++i) {
        AddCount(before, left.c[i], false);
        AddCount(after, whole.c[i] - left.c[i], false);
    }
    for (unsigned k = 0; k < kMaxNp; ++k) {
        unsigned l = left.p[k];
        unsigned r = whole.p[k] - l;
        AddCount(before, l, true);
        AddCount(after, r, true);
        before.extraBits += l * PositionExtraBits(k);
        after.extraBits += r * PositionExtraBits(k);
        before.pCount += l;
        after.pCount += r;
    }
}

// Moves a count of `all` from the side after the cut to the one before it,
// where `had` is what the side before held.
void MoveCount(std::uint32_t& beforeLogs, std::uint32_t& afterLogs, std::uint32_t& beforeUsed,
               std::uint32_t& afterUsed, unsigned had, unsigned all)
{
    unsigned rest = all - had;
    beforeLogs += NLogNRise(had);
    afterLogs -= NLogNRise(rest - 1);
    if (had == 0) ++beforeUsed;
    if (rest == 1) --afterUsed;
}

// The symbol crosses the cut: it joins `left`.
void Cross(const Symbol& symbol)
{
    MoveCount(before.cLogs, after.cLogs, before.cUsed, after.cUsed, left.c[symbol.c],
              whole.c[symbol.c]);
    ++left.c[symbol.c];
    ++left.codes;
    if (symbol.c < 256) return;
    unsigned k = PositionCode(symbol.p);
    MoveCount(before.pLogs, after.pLogs, before.pUsed, after.pUsed, left.p[k], whole.p[k]);
    ++left.p[k];
    unsigned extra = PositionExtraBits(k);
    before.extraBits += extra;
    after.extraBits -= extra;
    ++before.pCount;
    --after.pCount;
}

std::uint32_t Estimate(const Side& side, std::uint32_t codes)
{
    return NLogN(codes) - side.cLogs + NLogN(side.pCount) - side.pLogs +
           side.extraBits * kFraction + side.cUsed * kTreeBitsPerCode +
           side.pUsed * kTreeBitsPerPosition;
}

// The exact bits of the two blocks the cut after `left` makes; `left` is
// turned into the counts after the cut and back.
std::uint32_t ExactBits()
{
    std::uint32_t bits = BlockBits(left, *current);
    Subtract(whole, left, left);
    bits += BlockBits(left, *current);
    Subtract(whole, left, left);
    return bits;
}

// Tries cuts at `first`, `first + step`, ... up to `last` inside [from, to),
// whose counts are in `whole`, with `left` and the sides holding the counts
// of [from, leftAt) (leftAt at most `first`); keeps the cut of the best
// estimate in `cut`, with the counts before it in `atCut`.
void TryCuts(std::uint32_t leftAt, std::uint32_t to, std::uint32_t first, std::uint32_t last,
             std::uint32_t step, std::uint32_t& cut, std::uint32_t& bestEstimate)
{
    StoreReader reader;
    StartReading(reader, leftAt, to);
    std::uint32_t at = leftAt;
    Symbol symbol{};
    for (std::uint32_t candidate = first; candidate <= last; candidate += step) {
        while (at < candidate && ReadSymbol(reader, symbol)) {
            Cross(symbol);
            ++at;
        }
        std::uint32_t estimate =
            Estimate(before, left.codes) + Estimate(after, whole.codes - left.codes);
        if (estimate < bestEstimate) {
            bestEstimate = estimate;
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
    std::uint32_t best = 0xFFFFFFFF;
    ClearCounts(left);
    SumSides();
    TryCuts(from, to, from + kMinBlockCodes, to - kMinBlockCodes, step, cut, best);
    // Closer and closer around the best cut, down to single symbols (one
    // symbol of another kind on the wrong side can cost its tree dearly); the
    // counts start from the best cut's, less the symbols below it, so that
    // only the stretch around it is read.
    while (step > 1) {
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
        SumSides();
        TryCuts(low, to, low, high, fine, cut, best);
        step = fine;
    }
    // The cut only when its two blocks are smaller than one.
    left = atCut;
    if (ExactBits() >= BlockBits(whole, *current)) {
        blockEnds[blockCount++] = to;
        return;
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
