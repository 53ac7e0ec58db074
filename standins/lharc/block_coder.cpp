#include "block_coder.h"

#include "bit_writer.h"
#include "encoder_state.h"
#include "huffman.h"

namespace {

enum class Pass { Count, Write };

// The C lengths as T symbols: runs of zeros shortened, the rest one symbol
// each. Counts them (and the bits of the runs' lengths) or writes them.
void WalkCLengths(Pass pass)
{
    unsigned n = kNc;
    while (n > 0 && Encoder.trees.cLength[n - 1] == 0) --n;
    if (pass == Pass::Write) PutBits(kCBits, n);
    auto emit = [&](unsigned symbol, unsigned extraBits, unsigned extra) {
        if (pass == Pass::Count) {
            ++Encoder.trees.tCount[symbol];
            Encoder.trees.tExtraBits += extraBits;
            return;
        }
        // When only one T symbol is in use its length is 0, so this puts out nothing and only a
        // run's extra bits follow.
        PutBits(Encoder.trees.tLength[symbol], Encoder.trees.tCode[symbol]);
        if (extraBits != 0) PutBits(extraBits, extra);
    };
    unsigned i = 0;
    while (i < n) {
        unsigned length = Encoder.trees.cLength[i++];
        if (length != 0) {
            emit(length + 2, 0, 0);
            continue;
        }
        unsigned run = 1;
        while (i < n && Encoder.trees.cLength[i] == 0) {
            ++i;
            ++run;
        }
        if (run <= 2) {
            for (unsigned k = 0; k < run; ++k) emit(0, 0, 0);
        } else if (run <= 18) {
            emit(1, 4, run - 3);
        } else if (run == 19) {
            // A run of 19 is too long for symbol 1, which reaches 3 + 15 = 18, and too short for
            // symbol 2, which starts at 20, so it goes as 1 + 18.
            emit(0, 0, 0);
            emit(1, 4, 15);
        } else {
            emit(2, kCBits, run - 20);
        }
    }
}

// A T or P tree's lengths: a count field, then each length in 3 bits, or
// for 7 and more as 1-bits ended by a 0 bit. The T tree tells after its
// third length how many of the next three are zero.
std::uint32_t PtLengthsBits(const std::uint8_t* lengths, unsigned count, unsigned countBits,
                            bool zerosAfterThird, bool write)
{
    unsigned n = count;
    while (n > 0 && lengths[n - 1] == 0) --n;
    std::uint32_t bits = countBits;
    if (write) PutBits(countBits, n);
    unsigned i = 0;
    while (i < n) {
        unsigned length = lengths[i++];
        if (length <= 6) {
            bits += 3;
            if (write) PutBits(3, length);
        } else {
            bits += length - 3;
            // Length 7 gives 4 bits of value 14, 1110; length 9 gives 6 bits, 111110.
            if (write) PutBits(length - 3, (1u << (length - 3)) - 2);
        }
        if (zerosAfterThird && i == 3) {
            // Only zeros inside the count: some readers stop there.
            unsigned zeros = 0;
            // The zeros counted here are skipped, not written as lengths: with 0, 0, 5 at indexes
            // 3 to 5 the field holds 2 and the outer loop goes on at index 5.
            while (i < 6 && i < n && lengths[i] == 0) {
                ++i;
                ++zeros;
            }
            bits += 2;
            if (write) PutBits(2, zeros);
        }
    }
    return bits;
}

unsigned SingleSymbol(const std::uint16_t* counts, unsigned n)
{
    for (unsigned i = 0; i < n; ++i)
        if (counts[i] != 0) return i;
    return 0;
}

// Builds the trees; gives the bits of everything before the codes.
std::uint32_t BuildTrees(const BlockCounts& counts, const LhMethod& method, bool write)
{
    std::uint32_t bits = 16;
    if (write) PutBits(16, counts.codes);
    unsigned cUsed = BuildCodeLengths(counts.c, kNc, Encoder.trees.cLength);
    if (cUsed >= 2) {
        for (unsigned i = 0; i < kNt; ++i) Encoder.trees.tCount[i] = 0;
        Encoder.trees.tExtraBits = 0;
        WalkCLengths(Pass::Count);
        unsigned tUsed = BuildCodeLengths(Encoder.trees.tCount, kNt, Encoder.trees.tLength);
        if (tUsed >= 2) {
            BuildCodes(Encoder.trees.tLength, kNt, Encoder.trees.tCode);
            bits += PtLengthsBits(Encoder.trees.tLength, kNt, kTBits, true, write);
        } else {
            bits += 2 * kTBits;
            if (write) {
                PutBits(kTBits, 0);
                PutBits(kTBits, SingleSymbol(Encoder.trees.tCount, kNt));
            }
        }
        // The C lengths' bits follow from the T symbols' counts.
        bits += kCBits + Encoder.trees.tExtraBits;
        for (unsigned i = 0; i < kNt; ++i)
            bits += Encoder.trees.tCount[i] * Encoder.trees.tLength[i];
        if (write) {
            WalkCLengths(Pass::Write);
            BuildCodes(Encoder.trees.cLength, kNc, Encoder.trees.cCode);
        }
    } else {
        bits += 2 * kTBits + 2 * kCBits;
        if (write) {
            PutBits(kTBits, 0);
            PutBits(kTBits, 0);
            PutBits(kCBits, 0);
            PutBits(kCBits, SingleSymbol(counts.c, kNc));
        }
    }
    unsigned pUsed = BuildCodeLengths(counts.p, method.np, Encoder.trees.pLength);
    if (pUsed >= 2) {
        if (write) BuildCodes(Encoder.trees.pLength, method.np, Encoder.trees.pCode);
        bits += PtLengthsBits(Encoder.trees.pLength, method.np, method.pbits, false, write);
    } else {
        bits += 2u * method.pbits;
        if (write) {
            PutBits(method.pbits, 0);
            PutBits(method.pbits, SingleSymbol(counts.p, method.np));
        }
    }
    return bits;
}

}  // namespace

void ClearCounts(BlockCounts& counts)
{
    for (unsigned i = 0; i < kNc; ++i) counts.c[i] = 0;
    for (unsigned i = 0; i < kMaxNp; ++i) counts.p[i] = 0;
    counts.codes = 0;
}

std::uint32_t BlockBits(const BlockCounts& counts, const LhMethod& method)
{
    std::uint32_t bits = BuildTrees(counts, method, false);
    for (unsigned i = 0; i < kNc; ++i) bits += counts.c[i] * Encoder.trees.cLength[i];
    for (unsigned i = 0; i < method.np; ++i)
        bits += counts.p[i] * (Encoder.trees.pLength[i] + PositionExtraBits(i));
    return bits;
}

void WriteBlockHead(const BlockCounts& counts, const LhMethod& method)
{
    BuildTrees(counts, method, true);
}

void WriteSymbol(unsigned c, unsigned p)
{
    PutBits(Encoder.trees.cLength[c], Encoder.trees.cCode[c]);
    if (c < 256) return;
    unsigned code = PositionCode(p);
    PutBits(Encoder.trees.pLength[code], Encoder.trees.pCode[code]);
    unsigned extra = PositionExtraBits(code);
    // Only the low bits of p go out; the position code has to tell the rest.
    if (extra != 0) PutBits(extra, p);
}
