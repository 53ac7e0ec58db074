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

const std::uint16_t* sortFreq;

bool Before(std::uint16_t a, std::uint16_t b)
{
    return sortFreq[a] != sortFreq[b] ? sortFreq[a] < sortFreq[b] : a < b;
}

void SiftDown(unsigned root, unsigned size)
{
    for (;;) {
        unsigned child = 2 * root + 1;
        if (child >= size) return;
        if (child + 1 < size && Before(order[child], order[child + 1])) ++child;
        if (!Before(order[root], order[child])) return;
        std::uint16_t swap = order[root];
        order[root] = order[child];
        order[child] = swap;
        root = child;
    }
}

void SortUsed(unsigned used)
{
    for (unsigned i = used / 2; i-- > 0;) SiftDown(i, used);
    for (unsigned end = used; end > 1; --end) {
        std::uint16_t swap = order[0];
        order[0] = order[end - 1];
        order[end - 1] = swap;
        SiftDown(0, end - 1);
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
    sortFreq = freq;
    SortUsed(used);

    // Two queues: the sorted leaves, and the inner nodes in the order made
    // (their weights rise too). A leaf wins a tie.
    for (unsigned i = 0; i < used; ++i) weight[i] = freq[order[i]];
    unsigned leaf = 0;
    unsigned inner = used;
    unsigned next = used;
    auto takeSmallest = [&]() -> unsigned {
        if (leaf < used && (inner == next || weight[leaf] <= weight[inner])) return leaf++;
        return inner++;
    };
    while (next < 2 * used - 1) {
        unsigned a = takeSmallest();
        unsigned b = takeSmallest();
        weight[next] = weight[a] + weight[b];
        parent[a] = static_cast<std::uint16_t>(next);
        parent[b] = static_cast<std::uint16_t>(next);
        ++next;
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
