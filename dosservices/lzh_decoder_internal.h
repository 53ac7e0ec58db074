// What the decoder's method files share: the bit and byte reader over the
// packed data, and the stage that gathers decoded bytes on their way to the
// window ring (far memory) and the caller's output.
//
// A match is given as a distance back, 1 to the window size. The ring
// starts filled with the method's preset bytes, so that a distance reaching
// before the member's first byte reads them. The ring index of member byte
// q is (origin + q) mod the window size; the bytes not yet flushed are in
// the stage only.
#pragma once
#include <cstdint>

#include "lzh_decoder.h"

namespace lzh {

// The longest match of any method; the stage is flushed once it holds
// kFlushAt bytes, so that a step never overflows it.
constexpr unsigned kLongestMatch = 256;
constexpr unsigned kFlushAt = kLzhStageBytes - kLongestMatch;

// The next packed byte when `input` is used up: reads more, or gives a zero
// pad byte and counts it.
std::uint8_t RefillInput(LzhDecoder& d);

[[gnu::always_inline]] inline std::uint8_t NextByte(LzhDecoder& d)
{
    if (d.inputAt < d.inputHave) return d.input[d.inputAt++];
    return RefillInput(d);
}

// Keeps at least 25 bits in `bits`.
[[gnu::always_inline]] inline void FillBits(LzhDecoder& d)
{
    while (d.bitCount <= 24) {
        d.bits |= static_cast<std::uint32_t>(NextByte(d)) << (24 - d.bitCount);
        d.bitCount = static_cast<std::uint16_t>(d.bitCount + 8);
    }
}

// The next `count` bits (1 to 16) without taking them; FillBits first.
[[gnu::always_inline]] inline unsigned PeekBits(const LzhDecoder& d, unsigned count)
{
    return static_cast<unsigned>(d.bits >> (32 - count));
}

[[gnu::always_inline]] inline void DropBits(LzhDecoder& d, unsigned count)
{
    d.bits <<= count;
    d.bitCount = static_cast<std::uint16_t>(d.bitCount - count);
}

// Takes `count` bits, 0 to 16.
[[gnu::always_inline]] inline unsigned TakeBits(LzhDecoder& d, unsigned count)
{
    if (count == 0) return 0;
    FillBits(d);
    unsigned value = PeekBits(d, count);
    DropBits(d, count);
    return value;
}

// The same out of line, for the steps that are not done for every byte.
unsigned ReadBits(LzhDecoder& d, unsigned count);

// True once a bit or byte behind the packed data has been taken. A loop
// checks after each step and then takes back what the step decoded, so
// that only bytes decoded from the data itself go out.
[[gnu::always_inline]] inline bool BitsOverrun(const LzhDecoder& d)
{
    return d.padBits > d.bitCount;
}
[[gnu::always_inline]] inline bool BytesOverrun(const LzhDecoder& d) { return d.padBits != 0; }

// Sends the stage to the window ring and the output.
void FlushStage(LzhDecoder& d);

// Copies `count` bytes of the ring from member position `from` (taken
// modulo 2^32: before the first byte lie the preset ones) to `to`.
void CopyFromRing(const LzhDecoder& d, std::uint32_t from, std::uint8_t* to, unsigned count);

[[gnu::always_inline]] inline void PutLiteral(LzhDecoder& d, unsigned byte)
{
    d.stage[d.staged++] = static_cast<std::uint8_t>(byte);
    ++d.total;
}

// Appends `length` bytes from `distance` back (1 to the window size);
// `length` is at most kLongestMatch and what is still wanted.
[[gnu::always_inline]] inline void PutMatch(LzhDecoder& d, unsigned distance, unsigned length)
{
    std::uint8_t* to = d.stage + d.staged;
    d.staged = static_cast<std::uint16_t>(d.staged + length);
    d.total += length;
    if (distance > static_cast<unsigned>(to - d.stage)) {
        // The first bytes lie in the ring, up to the stage's start.
        unsigned fromRing = distance - static_cast<unsigned>(to - d.stage);
        if (fromRing > length) fromRing = length;
        CopyFromRing(d, d.total - length - distance, to, fromRing);
        to += fromRing;
        length -= fromRing;
    }
    // Byte by byte: the source may overlap what is written.
    if (length == 0) return;
    const std::uint8_t* from = to - distance;
    for (unsigned i = 0; i < length; ++i) to[i] = from[i];
}

// Takes back the bytes of the step that began with `staged` bytes staged.
[[gnu::always_inline]] inline LzhResult UndoStep(LzhDecoder& d, std::uint16_t staged)
{
    d.total -= d.staged - staged;
    d.staged = staged;
    return LzhResult::DataEnds;
}

// Each method's loop: decodes until d.total reaches d.wanted or a fault.
LzhResult DecodeStatic(LzhDecoder& d, unsigned windowBits);
LzhResult DecodeAdaptive(LzhDecoder& d);
LzhResult DecodeLzs(LzhDecoder& d);
LzhResult DecodeLz5(LzhDecoder& d);
// The -lh1- tree in its starting shape.
void StartAdaptiveTree(LzhAdaptiveTree& tree);

}  // namespace lzh
