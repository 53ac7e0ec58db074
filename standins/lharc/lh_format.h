// The -lh5-, -lh6- and -lh7- methods: LZ77 over an 8, 32 or 64 KB window,
// coded in blocks of Huffman codes. A block: its code count (16 bits), the
// tree that codes the literal/length tree's lengths (T), the literal/length
// tree (C), the position tree (P), then the codes.
#pragma once
#include <cstdint>

constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 256;
// C symbols: the 256 byte values, then the lengths 3 to 256.
constexpr unsigned kNc = 256 + kMaxMatch - kMinMatch + 1;  // 510
constexpr unsigned kNt = 19;  // T symbols: 0-2 runs of zeros, 3-18 lengths 1-16
constexpr unsigned kTBits = 5;
constexpr unsigned kCBits = 9;
constexpr unsigned kMaxNp = 17;

struct LhMethod {
    char id;             // the digit in "-lh?-"
    std::uint8_t np;     // position codes: bit lengths 0 to np - 1
    std::uint8_t pbits;  // width of the P tree's count field
    std::uint32_t maxDistance;
};

// A match `distance` bytes back is coded as p = distance - 1: the P code is
// p's bit length, followed by the bits of p below its top bit. The longest
// distance stays one short of the window.
constexpr LhMethod kLh5{'5', 14, 4, (1u << 13) - 1};
constexpr LhMethod kLh6{'6', 16, 5, (1u << 15) - 1};
constexpr LhMethod kLh7{'7', 17, 5, (1u << 16) - 1};

// The bit length of p: one bit scan (BSR on the 386), which the parse and
// the block splitter, counting every symbol many times over, call inline.
[[gnu::always_inline]] inline unsigned PositionCode(unsigned p)
{
    return p == 0 ? 0 : 32u - static_cast<unsigned>(__builtin_clz(p));
}

inline unsigned PositionExtraBits(unsigned code) { return code > 1 ? code - 1 : 0; }
