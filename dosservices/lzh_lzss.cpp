// The LZSS methods of LArc, whose matches name a ring position, not a
// distance: the bytes are copied from that position on, one at a time, so
// a position just behind the one written next repeats what it writes.
//
// -lzs-: a 2 KB ring of blanks, written from 7EFh. Bits from the top of each
// byte: 1 and a literal byte, or 0, an 11-bit position and a 4-bit length
// (2 to 17).
// -lz5-: a 4 KB ring with LArc's preset bytes, written from FEEh. A flag
// byte, its bits from the lowest for the next eight items: 1 a literal
// byte, 0 two bytes: the position's low 8 bits, then its high 4 bits above
// the length - 3 (3 to 18).
#include "lzh_decoder_internal.h"

namespace lzh {
namespace {

// The distance back to ring `position`: the byte written next is at
// distance 0, which stands for a whole ring back.
[[gnu::always_inline]] inline unsigned DistanceTo(const LzhDecoder& d, unsigned position)
{
    std::uint32_t mask = d.windowSize - 1;
    unsigned distance = static_cast<unsigned>((d.origin + d.total - position) & mask);
    return distance == 0 ? static_cast<unsigned>(d.windowSize) : distance;
}

[[gnu::always_inline]] inline void PutRingMatch(LzhDecoder& d, unsigned position, unsigned length)
{
    if (length > d.wanted - d.total) length = static_cast<unsigned>(d.wanted - d.total);
    PutMatch(d, DistanceTo(d, position), length);
}

}  // namespace

LzhResult DecodeLzs(LzhDecoder& d)
{
    while (d.total < d.wanted) {
        std::uint16_t before = d.staged;
        FillBits(d);
        if (PeekBits(d, 1) != 0) {
            DropBits(d, 1);
            PutLiteral(d, ReadBits(d, 8));
        } else {
            DropBits(d, 1);
            unsigned position = ReadBits(d, 11);
            unsigned length = ReadBits(d, 4) + 2;
            PutRingMatch(d, position, length);
        }
        if (BitsOverrun(d)) return UndoStep(d, before);
        if (d.staged >= kFlushAt) FlushStage(d);
    }
    return LzhResult::Ok;
}

LzhResult DecodeLz5(LzhDecoder& d)
{
    while (d.total < d.wanted) {
        unsigned flags = NextByte(d);
        for (unsigned item = 0; item < 8 && d.total < d.wanted; ++item, flags >>= 1) {
            std::uint16_t before = d.staged;
            if ((flags & 1) != 0) {
                PutLiteral(d, NextByte(d));
            } else {
                unsigned low = NextByte(d);
                unsigned high = NextByte(d);
                PutRingMatch(d, low | (high & 0xF0) << 4, (high & 0x0F) + 3);
            }
            if (BytesOverrun(d)) return UndoStep(d, before);
        }
        if (BytesOverrun(d)) return LzhResult::DataEnds;
        if (d.staged >= kFlushAt) FlushStage(d);
    }
    return LzhResult::Ok;
}

}  // namespace lzh
