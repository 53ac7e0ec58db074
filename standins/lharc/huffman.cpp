#include "huffman.h"

namespace {

constexpr unsigned kMaxNodes = 2 * kMaxSymbols;

// Symbols in use by rising frequency (ties by symbol): the two-queue
// construction needs its leaves in order, and the longest codes go to the
// first of them.
std::uint16_t order[kMaxSymbols];
std::uint32_t weight[kMaxNodes];
// Each node's parent, then (from the root down) its depth.
std::uint16_t parent[kMaxNodes];

// Sorts order[0, used) (rising symbols) by frequency, keeping symbol order
// among equals: one stable counting pass over the frequencies below 255,
// which gathers the others behind them in symbol order, then insertion
// into order of those few. The weights are not yet in use and lend their
// room.
void SortUsed(const std::uint16_t* freq, unsigned used)
{
    constexpr unsigned kTop = 255;                 // the bucket of every frequency from 255 on
    std::uint32_t* moved = weight;                 // used entries
    std::uint32_t* bucket = weight + kMaxSymbols;  // 256 entries
    for (unsigned b = 0; b <= kTop; ++b) bucket[b] = 0;
    for (unsigned i = 0; i < used; ++i) {
        unsigned f = freq[order[i]];
        ++bucket[f < kTop ? f : kTop];
    }
    std::uint32_t at = 0;
    for (unsigned b = 0; b <= kTop; ++b) {
        std::uint32_t n = bucket[b];
        bucket[b] = at;
        at += n;
    }
    unsigned high = bucket[kTop];  // where the frequencies from 255 on start
    for (unsigned i = 0; i < used; ++i) {
        unsigned f = freq[order[i]];
        moved[bucket[f < kTop ? f : kTop]++] = order[i];
    }
    for (unsigned i = 0; i < used; ++i) order[i] = static_cast<std::uint16_t>(moved[i]);
    for (unsigned i = high + 1; i < used; ++i) {
        std::uint16_t symbol = order[i];
        unsigned f = freq[symbol];
        unsigned j = i;
        for (; j > high && freq[order[j - 1]] > f; --j) order[j] = order[j - 1];
        order[j] = symbol;
    }
}

}  // namespace

unsigned BuildCodeLengths(const std::uint16_t* freq, unsigned count, std::uint8_t* lengths)
{
    unsigned used = 0;
    for (unsigned i = 0; i < count; ++i) {
        lengths[i] = 0;
        if (freq[i] != 0) order[used++] = static_cast<std::uint16_t>(i);
    }
    if (used < 2) return used;
    SortUsed(freq, used);

    // Two queues: the sorted leaves, and the inner nodes in the order made
    // (their weights rise too). A leaf wins a tie.
    for (unsigned i = 0; i < used; ++i) weight[i] = freq[order[i]];
    unsigned leaf = 0;
    unsigned inner = used;
    unsigned next = used;
    while (next < 2 * used - 1) {
        std::uint32_t sum = 0;
        for (unsigned k = 0; k < 2; ++k) {
            unsigned node =
                leaf < used && (inner == next || weight[leaf] <= weight[inner]) ? leaf++ : inner++;
            sum += weight[node];
            parent[node] = static_cast<std::uint16_t>(next);
        }
        weight[next++] = sum;
    }
    unsigned root = next - 1;
    parent[root] = 0;
    unsigned lengthCount[kMaxCodeBits + 1] = {};
    for (unsigned node = root; node-- > 0;) {
        unsigned d = parent[parent[node]] + 1u;
        parent[node] = static_cast<std::uint16_t>(d);
        if (node < used) ++lengthCount[d > kMaxCodeBits ? kMaxCodeBits : d];
    }

    // Deeper leaves were counted at 16 bits, which oversubscribes the code:
    // lengthen the code of one shorter leaf at a time until it is complete.
    std::uint32_t kraft = 0;
    for (unsigned bits = 1; bits <= kMaxCodeBits; ++bits)
        kraft += static_cast<std::uint32_t>(lengthCount[bits]) << (kMaxCodeBits - bits);
    while (kraft > (1u << kMaxCodeBits)) {
        --lengthCount[kMaxCodeBits];
        for (unsigned bits = kMaxCodeBits - 1; bits > 0; --bits) {
            if (lengthCount[bits] != 0) {
                --lengthCount[bits];
                lengthCount[bits + 1] += 2;
                break;
            }
        }
        --kraft;
    }

    // The rarest symbols take the longest codes.
    unsigned at = 0;
    for (unsigned bits = kMaxCodeBits; bits > 0; --bits)
        for (unsigned k = 0; k < lengthCount[bits]; ++k)
            lengths[order[at++]] = static_cast<std::uint8_t>(bits);
    return used;
}

void BuildCodes(const std::uint8_t* lengths, unsigned count, std::uint16_t* codes)
{
    unsigned lengthCount[kMaxCodeBits + 1] = {};
    for (unsigned i = 0; i < count; ++i) ++lengthCount[lengths[i]];
    std::uint32_t start[kMaxCodeBits + 2] = {};
    for (unsigned bits = 1; bits <= kMaxCodeBits; ++bits)
        start[bits + 1] = (start[bits] + lengthCount[bits]) << 1;
    for (unsigned i = 0; i < count; ++i)
        codes[i] = lengths[i] == 0 ? 0 : static_cast<std::uint16_t>(start[lengths[i]]++);
}
