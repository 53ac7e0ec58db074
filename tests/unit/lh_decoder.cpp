/*
 * Unpacks a whole stream of matches and literals, coded with canonical Huffman trees, into the
 * caller's buffer and reports the first broken rule it meets. Each block gives a count of codes
 * and then three trees in a fixed order: the first decodes the lengths of the second, the second
 * yields literals and match lengths, the third yields distances. One bit reader runs through them
 * all; reads past the end give zeros and set a flag that is checked later. The trees are globals
 * refilled by each block, so calls must not overlap.
 */
#include "lh_decoder.h"

namespace {

constexpr unsigned kNc = 510;
constexpr unsigned kNt = 19;
constexpr unsigned kMaxBits = 16;

struct Bits {
    const std::uint8_t* in;
    std::size_t size;
    std::size_t bit;  // next bit, from the highest of each byte
    bool past;        // a read went past the end

    unsigned Get(unsigned count)
    {
        unsigned value = 0;
        for (unsigned i = 0; i < count; ++i) {
            unsigned b = 0;
            if (bit / 8 < size)
                b = (in[bit / 8] >> (7 - bit % 8)) & 1u;
            else
                past = true;
            ++bit;
            value = value << 1 | b;
        }
        return value;
    }
};

// A canonical code read bit by bit: counts per length and the symbols in
// code order. A single-symbol tree reads no bits.
struct Tree {
    std::uint16_t count[kMaxBits + 1];
    std::uint16_t symbol[kNc];
    int single;  // the symbol of a single-symbol tree, else -1

    bool Build(const std::uint8_t* lengths, unsigned n)
    {
        // Drops a single symbol left by an earlier block, which Decode would otherwise return
        // without reading a bit.
        single = -1;
        for (unsigned i = 0; i <= kMaxBits; ++i) count[i] = 0;
        for (unsigned i = 0; i < n; ++i) {
            if (lengths[i] > kMaxBits) return false;
            ++count[lengths[i]];
        }
        // The code must be complete: exactly the whole code space.
        std::uint32_t space = 0;
        // Lengths 1, 2, 2 take 32768 + 16384 + 16384 = 65536, the whole space. One symbol of
        // length 1 takes only half and is refused, so a lone symbol must come in the single form.
        // count[0] holds the unused symbols and stays out of the sum.
        for (unsigned b = 1; b <= kMaxBits; ++b)
            space += static_cast<std::uint32_t>(count[b]) << (kMaxBits - b);
        if (space != (1u << kMaxBits)) return false;
        std::uint16_t offset[kMaxBits + 2] = {};
        for (unsigned b = 1; b <= kMaxBits; ++b)
            offset[b + 1] = static_cast<std::uint16_t>(offset[b] + count[b]);
        for (unsigned i = 0; i < n; ++i)
            if (lengths[i] != 0) symbol[offset[lengths[i]]++] = static_cast<std::uint16_t>(i);
        return true;
    }

    unsigned Decode(Bits& bits) const
    {
        if (single >= 0) return static_cast<unsigned>(single);
        // `first` is the lowest code of length b and `index` the place of its symbol. For lengths
        // 1, 2, 2 and the bits 1, 0: 1 - 0 is not below count[1] = 1, so index becomes 1, first 2
        // and code 2; then 2 - 2 < 2 gives symbol[1].
        unsigned code = 0;
        unsigned first = 0;
        unsigned index = 0;
        for (unsigned b = 1; b <= kMaxBits; ++b) {
            code |= bits.Get(1);
            if (code - first < count[b]) return symbol[index + (code - first)];
            index += count[b];
            first = (first + count[b]) << 1;
            code <<= 1;
        }
        return 0;  // cannot happen for a complete code
    }
};

unsigned ReadLengthValue(Bits& bits)
{
    unsigned length = bits.Get(3);
    // Seven is open-ended: each further 1 bit adds one until a 0 ends it, so 111 110 is 9.
    if (length == 7)
        while (bits.Get(1) == 1 && !bits.past) ++length;
    return length;
}

LhDecodeResult ReadPtTree(Bits& bits, Tree& tree, unsigned max, unsigned countBits, int zerosAfter)
{
    unsigned n = bits.Get(countBits);
    if (n == 0) {
        unsigned value = bits.Get(countBits);
        if (value >= max) return LhDecodeResult::BadCount;
        tree.single = static_cast<int>(value);
        return LhDecodeResult::Ok;
    }
    if (n > max) return LhDecodeResult::BadCount;
    std::uint8_t lengths[kNt] = {};
    unsigned i = 0;
    while (i < n) {
        unsigned length = ReadLengthValue(bits);
        if (length > kMaxBits) return LhDecodeResult::BadTree;
        lengths[i++] = static_cast<std::uint8_t>(length);
        // After the third length, two bits tell how many entries to skip, and those keep length 0.
        // The distance tree passes -1, which i never equals.
        if (static_cast<int>(i) == zerosAfter) {
            unsigned zeros = bits.Get(2);
            if (i + zeros > n) return LhDecodeResult::BadCount;
            i += zeros;
        }
    }
    return tree.Build(lengths, max) ? LhDecodeResult::Ok : LhDecodeResult::BadTree;
}

LhDecodeResult ReadCTree(Bits& bits, const Tree& t, Tree& c)
{
    unsigned n = bits.Get(9);
    if (n == 0) {
        unsigned value = bits.Get(9);
        if (value >= kNc) return LhDecodeResult::BadCount;
        c.single = static_cast<int>(value);
        return LhDecodeResult::Ok;
    }
    if (n > kNc) return LhDecodeResult::BadCount;
    std::uint8_t lengths[kNc] = {};
    unsigned i = 0;
    while (i < n) {
        unsigned s = t.Decode(bits);
        unsigned run = 0;
        if (s == 0)
            run = 1;
        else if (s == 1)
            run = bits.Get(4) + 3;
        else if (s == 2)
            run = bits.Get(9) + 20;
        else {
            // Symbols 3 to 18 are lengths 1 to 16. Symbols 0 to 2 are runs of unused entries: one,
            // 3 to 18, or 20 to 531.
            lengths[i++] = static_cast<std::uint8_t>(s - 2);
            continue;
        }
        if (i + run > n) return LhDecodeResult::BadCount;
        i += run;
    }
    return c.Build(lengths, kNc) ? LhDecodeResult::Ok : LhDecodeResult::BadTree;
}

Tree tTree;
Tree cTree;
Tree pTree;

}  // namespace

LhDecodeResult DecodeLh(const std::uint8_t* in, std::size_t inSize, unsigned dictionaryBits,
                        std::uint8_t* out, std::size_t outSize, unsigned& blocks)
{
    Bits bits{in, inSize, 0, false};
    unsigned np = dictionaryBits + 1;
    // 13 dictionary bits give 14 distance codes, counted in 4 bits; 15 and 16 give 16 and 17,
    // counted in 5.
    unsigned pbits = np > 15 ? 5 : 4;
    std::size_t window = std::size_t{1} << dictionaryBits;
    std::size_t done = 0;
    blocks = 0;
    while (done < outSize) {
        unsigned codes = bits.Get(16);
        if (bits.past) return LhDecodeResult::ShortInput;
        if (codes == 0) return LhDecodeResult::EmptyBlock;
        ++blocks;
        LhDecodeResult r = ReadPtTree(bits, tTree, kNt, 5, 3);
        if (r == LhDecodeResult::Ok) r = ReadCTree(bits, tTree, cTree);
        if (r == LhDecodeResult::Ok) r = ReadPtTree(bits, pTree, np, pbits, -1);
        if (r != LhDecodeResult::Ok) return r;
        for (unsigned k = 0; k < codes; ++k) {
            if (done >= outSize) return LhDecodeResult::LongInput;  // codes past the data
            unsigned c = cTree.Decode(bits);
            if (c < 256) {
                out[done++] = static_cast<std::uint8_t>(c);
                continue;
            }
            std::size_t length = c - 256 + 3;
            unsigned code = pTree.Decode(bits);
            // A code above 1 is a leading 1 and code - 1 raw bits: code 4 with bits 101 is 8 | 5 =
            // 13, so distance 14.
            std::size_t p = code <= 1 ? code : (std::size_t{1} << (code - 1)) | bits.Get(code - 1);
            std::size_t distance = p + 1;
            if (distance > done || distance > window) return LhDecodeResult::BadDistance;
            if (length > outSize - done) return LhDecodeResult::LongInput;
            // Must run forward one byte at a time: when the distance is below the length, later
            // steps read bytes this loop has just written.
            for (std::size_t i = 0; i < length; ++i, ++done) out[done] = out[done - distance];
        }
        if (bits.past) return LhDecodeResult::ShortInput;
    }
    // Only the zero bits that fill the last byte may follow.
    if ((bits.bit + 7) / 8 != inSize) return LhDecodeResult::LongInput;
    for (std::size_t b = bits.bit; b < inSize * 8; ++b)
        if ((in[b / 8] >> (7 - b % 8)) & 1u) return LhDecodeResult::LongInput;
    return LhDecodeResult::Ok;
}
