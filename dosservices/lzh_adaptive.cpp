// -lh1-: LZ77 over a 4 KB window, its 314 symbols (the 256 byte values,
// then the match lengths 3 to 60) in one adaptive Huffman code. Encoder and
// decoder start from the same tree and add one to the weight of each
// symbol once it has been coded, moving the node past those it now
// outweighs; when the root's weight reaches 8000h every weight is halved
// and the tree built again. A match is followed by its distance - 1 in 12
// bits: the top 6 in a fixed code of 3 to 8 bits, the low 6 as they are.
//
// The tree's arrays keep the nodes in order of weight, the root last. Its
// shape follows from the symbols alone, so that no input can break it.
#include "lzh_decoder_internal.h"

namespace lzh {
namespace {

constexpr unsigned kSymbols = kLzhAdaptiveSymbols;
constexpr unsigned kNodes = kLzhAdaptiveNodes;
constexpr unsigned kRoot = kNodes - 1;
constexpr unsigned kRebuildWeight = 0x8000;

// Leaves first, halved, then the inner nodes put back in order of weight.
[[gnu::noinline]] void RebuildTree(LzhAdaptiveTree& t)
{
    unsigned j = 0;
    for (unsigned i = 0; i < kNodes; ++i) {
        if (t.child[i] >= kNodes) {
            t.weight[j] = static_cast<std::uint16_t>((t.weight[i] + 1) / 2);
            t.child[j] = t.child[i];
            ++j;
        }
    }
    for (unsigned i = 0, node = kSymbols; node < kNodes; i += 2, ++node) {
        unsigned weight = t.weight[i] + t.weight[i + 1];
        unsigned at = node;
        while (weight < t.weight[at - 1]) --at;
        for (unsigned k = node; k > at; --k) {
            t.weight[k] = t.weight[k - 1];
            t.child[k] = t.child[k - 1];
        }
        t.weight[at] = static_cast<std::uint16_t>(weight);
        t.child[at] = static_cast<std::uint16_t>(i);
    }
    for (unsigned i = 0; i < kNodes; ++i) {
        unsigned c = t.child[i];
        t.parent[c] = static_cast<std::uint16_t>(i);
        if (c < kNodes) t.parent[c + 1] = static_cast<std::uint16_t>(i);
    }
}

// One more for `symbol` and each node above it; a node that now outweighs
// the nodes after it trades places with the last of them.
void CountSymbol(LzhAdaptiveTree& t, unsigned symbol)
{
    if (t.weight[kRoot] == kRebuildWeight) RebuildTree(t);
    unsigned c = t.parent[symbol + kNodes];
    do {
        unsigned weight = ++t.weight[c];
        unsigned l = c + 1;
        if (weight > t.weight[l]) {
            // The top weight (FFFFh) stops the search.
            while (weight > t.weight[++l]) {}
            --l;
            t.weight[c] = t.weight[l];
            t.weight[l] = static_cast<std::uint16_t>(weight);
            unsigned i = t.child[c];
            t.parent[i] = static_cast<std::uint16_t>(l);
            if (i < kNodes) t.parent[i + 1] = static_cast<std::uint16_t>(l);
            unsigned j = t.child[l];
            t.child[l] = static_cast<std::uint16_t>(i);
            t.parent[j] = static_cast<std::uint16_t>(c);
            if (j < kNodes) t.parent[j + 1] = static_cast<std::uint16_t>(c);
            t.child[c] = static_cast<std::uint16_t>(j);
            c = l;
        }
        // Node 0 has the least weight: it is a leaf, no node's parent, and
        // the root's parent reads as 0.
        c = t.parent[c];
    } while (c != 0);
}

unsigned DecodeSymbol(LzhDecoder& d)
{
    LzhAdaptiveTree& t = d.adaptive;
    // The walk takes a bit a node: the bits stay in registers meanwhile,
    // refilled once the last is taken. The root always has children.
    if (d.bitCount == 0) FillBits(d);
    std::uint32_t bits = d.bits;
    unsigned count = d.bitCount;
    unsigned c = t.child[kRoot];
    do {
        c = t.child[c + (bits >> 31)];
        bits <<= 1;
        if (--count == 0) {
            d.bits = bits;
            d.bitCount = 0;
            FillBits(d);
            bits = d.bits;
            count = d.bitCount;
        }
    } while (c < kNodes);
    d.bits = bits;
    d.bitCount = static_cast<std::uint16_t>(count);
    c -= kNodes;
    CountSymbol(t, c);
    return c;
}

// The distance's top 6 bits come from a fixed code: 1 code of 3 bits, 3 of
// 4, 8 of 5, 12 of 6, 24 of 7, 16 of 8, in that order. Looked up by the
// next 8 bits: the top 6 bits, and from those the code's length.
struct DistanceCode {
    std::uint8_t high[256];  // by the next 8 bits
    std::uint8_t bits[64];   // by the top 6 bits
};

constexpr DistanceCode MakeDistanceCode()
{
    DistanceCode code{};
    constexpr unsigned kCount[] = {1, 3, 8, 12, 24, 16};
    unsigned high = 0;
    unsigned first = 0;  // the code's first 8-bit prefix
    for (unsigned length = 3; length <= 8; ++length) {
        for (unsigned n = 0; n < kCount[length - 3]; ++n, ++high) {
            code.bits[high] = static_cast<std::uint8_t>(length);
            unsigned span = 1u << (8 - length);
            for (unsigned v = first; v < first + span; ++v)
                code.high[v] = static_cast<std::uint8_t>(high);
            first += span;
        }
    }
    return code;
}

constexpr DistanceCode kDistanceCode = MakeDistanceCode();

// The code and the low 6 bits behind it in one look: at most 14 bits.
unsigned DecodeDistance(LzhDecoder& d)
{
    FillBits(d);
    unsigned high = kDistanceCode.high[PeekBits(d, 8)];
    unsigned taken = kDistanceCode.bits[high] + 6u;
    unsigned low = PeekBits(d, taken) & 63u;
    DropBits(d, taken);
    return (high << 6 | low) + 1;
}

}  // namespace

void StartAdaptiveTree(LzhAdaptiveTree& t)
{
    for (unsigned i = 0; i < kSymbols; ++i) {
        t.weight[i] = 1;
        t.child[i] = static_cast<std::uint16_t>(i + kNodes);
        t.parent[i + kNodes] = static_cast<std::uint16_t>(i);
    }
    for (unsigned i = 0, node = kSymbols; node <= kRoot; i += 2, ++node) {
        t.weight[node] = static_cast<std::uint16_t>(t.weight[i] + t.weight[i + 1]);
        t.child[node] = static_cast<std::uint16_t>(i);
        t.parent[i] = t.parent[i + 1] = static_cast<std::uint16_t>(node);
    }
    t.weight[kNodes] = 0xFFFF;
    t.parent[kRoot] = 0;
}

LzhResult DecodeAdaptive(LzhDecoder& d)
{
    StartAdaptiveTree(d.adaptive);
    while (d.total < d.wanted) {
        std::uint16_t before = d.staged;
        unsigned symbol = DecodeSymbol(d);
        if (symbol < 256) {
            PutLiteral(d, symbol);
        } else {
            unsigned length = symbol - 256 + 3;
            unsigned distance = DecodeDistance(d);
            if (length > d.wanted - d.total) length = static_cast<unsigned>(d.wanted - d.total);
            PutMatch(d, distance, length);
        }
        if (BitsOverrun(d)) return UndoStep(d, before);
        if (d.staged >= kFlushAt) FlushStage(d);
    }
    return LzhResult::Ok;
}

}  // namespace lzh
