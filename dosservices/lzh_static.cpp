// -lh4- to -lh7-: blocks of static Huffman codes. A block: its code count
// (16 bits), the pre-tree T (a 5-bit count, lengths in 3 bits with a unary
// extension, a 2-bit run of zeros after the third), the literal/length tree
// C (a 9-bit count, lengths through T, where T's symbols 0 to 2 are runs of
// zeros), the position tree P (a 4- or 5-bit count, lengths as T's), then
// the codes. A count of 0 gives a tree of one symbol and no bits. A
// position code p stands for the distance 1 + p's value: 0, 1, or 2^(p-1)
// plus p - 1 more bits.
//
// Codes are canonical: looked up by their first bits in a table, the longer
// ones by their lengths. A table may leave codes unused (reading one is a
// fault), never more codes than bits allow. A count or a single symbol past
// what the method uses is taken as it is, as other readers take it: only a
// symbol actually decoded that means nothing is a fault (a length past 16
// bits, a length code past 256, a position code past the window).
#include "lzh_decoder_internal.h"

namespace lzh {
namespace {

constexpr unsigned kLong = 31;  // a table entry's length field: look further
constexpr unsigned kNoSymbol = 0xFFFF;
constexpr unsigned kMaxCodeBits = 16;

// Builds the table, the symbols in code order and the long codes from
// `count` code lengths (each at most 16); false when the lengths are no
// prefix code.
[[gnu::noinline]] bool BuildCode(const std::uint8_t* lengths, unsigned count, unsigned tableBits,
                                 std::uint16_t* table, std::uint16_t* sorted, LzhLongCodes& codes)
{
    for (unsigned b = 0; b <= kMaxCodeBits; ++b) codes.count[b] = 0;
    for (unsigned i = 0; i < count; ++i) ++codes.count[lengths[i]];
    codes.count[0] = 0;
    std::uint32_t space = 0;
    for (unsigned b = 1; b <= kMaxCodeBits; ++b)
        space += static_cast<std::uint32_t>(codes.count[b]) << (kMaxCodeBits - b);
    if (space > (1u << kMaxCodeBits)) return false;

    std::uint32_t code = 0;
    unsigned offset = 0;
    std::uint16_t next[kMaxCodeBits + 1];
    for (unsigned b = 1; b <= kMaxCodeBits; ++b) {
        codes.first[b] = static_cast<std::uint16_t>(code);
        codes.offset[b] = static_cast<std::uint16_t>(offset);
        next[b] = static_cast<std::uint16_t>(offset);
        offset += codes.count[b];
        code = (code + codes.count[b]) << 1;
    }
    for (unsigned i = 0; i < count; ++i)
        if (lengths[i] != 0) sorted[next[lengths[i]]++] = static_cast<std::uint16_t>(i);

    unsigned entries = 1u << tableBits;
    for (unsigned e = 0; e < entries; ++e) table[e] = static_cast<std::uint16_t>(kLong << 10);
    for (unsigned b = 1; b <= tableBits; ++b) {
        unsigned span = 1u << (tableBits - b);
        for (unsigned k = 0; k < codes.count[b]; ++k) {
            unsigned entry = sorted[codes.offset[b] + k] | b << 10;
            unsigned start = (codes.first[b] + k) << (tableBits - b);
            for (unsigned e = 0; e < span; ++e)
                table[start + e] = static_cast<std::uint16_t>(entry);
        }
    }
    return true;
}

// A tree of one symbol: every code is that symbol, of no bits.
void BuildSingle(unsigned symbol, unsigned tableBits, std::uint16_t* table)
{
    for (unsigned e = 0; e < (1u << tableBits); ++e) table[e] = static_cast<std::uint16_t>(symbol);
}

// A code longer than the table, found by its length; kNoSymbol for none.
[[gnu::noinline]] unsigned DecodeLong(LzhDecoder& d, unsigned tableBits, const LzhLongCodes& codes,
                                      const std::uint16_t* sorted)
{
    unsigned code = PeekBits(d, kMaxCodeBits);
    for (unsigned b = tableBits + 1; b <= kMaxCodeBits; ++b) {
        unsigned k = (code >> (kMaxCodeBits - b)) - codes.first[b];
        if (k < codes.count[b]) {
            DropBits(d, b);
            return sorted[codes.offset[b] + k];
        }
    }
    return kNoSymbol;
}

[[gnu::always_inline]] inline unsigned DecodeSymbol(LzhDecoder& d, const std::uint16_t* table,
                                                    unsigned tableBits, const LzhLongCodes& codes,
                                                    const std::uint16_t* sorted)
{
    FillBits(d);
    unsigned entry = table[PeekBits(d, tableBits)];
    unsigned length = entry >> 10;
    if (length == kLong) return DecodeLong(d, tableBits, codes, sorted);
    DropBits(d, length);
    return entry & 0x3FF;
}

[[gnu::noinline]] unsigned DecodePt(LzhDecoder& d)
{
    LzhBlockTables& t = d.block;
    return DecodeSymbol(d, t.ptTable, kLzhPtTableBits, t.ptLong, t.ptSorted);
}

// The pre-tree or the position tree: lengths in 3 bits, 7 extended by one
// for each 1 bit that follows; after the `zerosAfter`th length (0: never) a
// 2-bit count of zero lengths.
[[gnu::noinline]] LzhResult ReadPtCode(LzhDecoder& d, unsigned countBits, unsigned zerosAfter)
{
    LzhBlockTables& t = d.block;
    unsigned n = ReadBits(d, countBits);
    if (n == 0) {
        BuildSingle(ReadBits(d, countBits), kLzhPtTableBits, t.ptTable);
        return BitsOverrun(d) ? LzhResult::DataEnds : LzhResult::Ok;
    }
    unsigned i = 0;
    while (i < n) {
        unsigned length = ReadBits(d, 3);
        if (length == 7) {
            // Past the data the bits read as 0 and end the run.
            while (ReadBits(d, 1) == 1)
                if (++length > kMaxCodeBits) return LzhResult::BadTable;
        }
        t.lengths[i++] = static_cast<std::uint8_t>(length);
        if (i == zerosAfter)
            for (unsigned zeros = ReadBits(d, 2); zeros != 0 && i < n; --zeros) t.lengths[i++] = 0;
    }
    if (BitsOverrun(d)) return LzhResult::DataEnds;
    return BuildCode(t.lengths, n, kLzhPtTableBits, t.ptTable, t.ptSorted, t.ptLong)
               ? LzhResult::Ok
               : LzhResult::BadTable;
}

// The literal/length tree, its lengths coded through the pre-tree.
[[gnu::noinline]] LzhResult ReadCodeTree(LzhDecoder& d)
{
    LzhBlockTables& t = d.block;
    unsigned n = ReadBits(d, 9);
    if (n == 0) {
        BuildSingle(ReadBits(d, 9), kLzhCodeTableBits, t.codeTable);
        return BitsOverrun(d) ? LzhResult::DataEnds : LzhResult::Ok;
    }
    if (n > kLzhCodeSymbols) n = kLzhCodeSymbols;
    unsigned i = 0;
    while (i < n) {
        unsigned symbol = DecodePt(d);
        if (symbol == kNoSymbol) return LzhResult::BadCode;
        if (symbol > kMaxCodeBits + 2) return LzhResult::BadTable;
        if (symbol > 2) {
            t.lengths[i++] = static_cast<std::uint8_t>(symbol - 2);
            continue;
        }
        unsigned zeros = symbol == 0 ? 1 : symbol == 1 ? ReadBits(d, 4) + 3 : ReadBits(d, 9) + 20;
        for (; zeros != 0 && i < n; --zeros) t.lengths[i++] = 0;
    }
    if (BitsOverrun(d)) return LzhResult::DataEnds;
    return BuildCode(t.lengths, n, kLzhCodeTableBits, t.codeTable, t.codeSorted, t.codeLong)
               ? LzhResult::Ok
               : LzhResult::BadTable;
}

[[gnu::noinline]] LzhResult ReadBlockStart(LzhDecoder& d, unsigned pbits)
{
    d.blockLeft = static_cast<std::uint16_t>(ReadBits(d, 16));
    LzhResult result = ReadPtCode(d, 5, 3);
    if (result == LzhResult::Ok) result = ReadCodeTree(d);
    if (result == LzhResult::Ok) result = ReadPtCode(d, pbits, 0);
    return result;
}

}  // namespace

LzhResult DecodeStatic(LzhDecoder& d, unsigned windowBits)
{
    // Position codes: 14 for windows up to 8 KB, as the 8 KB method has.
    unsigned np = windowBits <= 13 ? 14 : windowBits + 1;
    unsigned pbits = windowBits <= 13 ? 4 : 5;
    LzhBlockTables& t = d.block;
    while (d.total < d.wanted) {
        // A block of no codes is followed by another block.
        if (d.blockLeft == 0) {
            LzhResult result = ReadBlockStart(d, pbits);
            if (result != LzhResult::Ok) return result;
            continue;
        }
        --d.blockLeft;
        std::uint16_t before = d.staged;
        unsigned symbol = DecodeSymbol(d, t.codeTable, kLzhCodeTableBits, t.codeLong, t.codeSorted);
        if (symbol < 256) {
            PutLiteral(d, symbol);
        } else {
            if (symbol >= kLzhCodeSymbols) return LzhResult::BadCode;
            unsigned length = symbol - 256 + 3;
            unsigned code = DecodePt(d);
            if (code == kNoSymbol) return LzhResult::BadCode;
            if (code >= np) return LzhResult::BadDistance;
            unsigned distance =
                code <= 1 ? code + 1 : (1u << (code - 1)) + TakeBits(d, code - 1) + 1;
            if (distance > d.windowSize) return LzhResult::BadDistance;
            if (length > d.wanted - d.total) length = static_cast<unsigned>(d.wanted - d.total);
            PutMatch(d, distance, length);
        }
        if (BitsOverrun(d)) return UndoStep(d, before);
        if (d.staged >= kFlushAt) FlushStage(d);
    }
    return LzhResult::Ok;
}

}  // namespace lzh
