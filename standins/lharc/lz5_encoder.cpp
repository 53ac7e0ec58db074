// Greedy LZSS with hash chains. The ring holds the window behind the
// current position and the look-ahead in front of it; positions are counted
// from the start of the member, so a match never reaches before the data
// (the decoder's preset ring area is never needed).
#include "lz5_encoder.h"

#include "crc16.h"

namespace {

constexpr unsigned kMaxDistance = 4095;
constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 18;
// Two bytes more than the longest match, so that every position of a match
// has its three hash bytes at hand when it is inserted.
constexpr unsigned kLookAhead = kMaxMatch + 2;
// Window and look-ahead together: 4095 + 4096 bytes fit.
constexpr unsigned kRingSize = 8192;
constexpr unsigned kRingMask = kRingSize - 1;
constexpr unsigned kRefillLimit = 4096;  // the window stays intact
constexpr unsigned kHashSize = 4096;
constexpr unsigned kChainSlots = 4096;   // one per window position
constexpr unsigned kMaxChain = 128;      // candidates tried per position
// Writing position of the decoder's ring for the first output byte.
constexpr unsigned kRingStart = 0xFEE;
constexpr unsigned kOutSize = 1024;
constexpr unsigned kGroupMax = 17;       // a flag byte and eight matches

std::uint8_t ring[kRingSize];
// Positions are kept in 16 bits; a stale or wrapped entry is caught by the
// distance checks and by comparing the bytes themselves.
std::uint16_t hashHead[kHashSize];
std::uint16_t chainPrev[kChainSlots];
std::uint32_t position;   // next byte to encode
std::uint32_t filled;     // bytes read so far
bool inputEnded;
std::uint16_t crc;

std::uint8_t out[kOutSize];
unsigned outUsed;
unsigned flagIndex;
unsigned groupItems;
std::uint32_t flushed;

std::uint8_t RingAt(std::uint32_t at) { return ring[at & kRingMask]; }

unsigned HashAt(std::uint32_t at)
{
    unsigned first = RingAt(at);
    unsigned second = RingAt(at + 1);
    return ((first << 8) ^ (second << 4) ^ RingAt(at + 2)) & (kHashSize - 1);
}

void Insert(std::uint32_t at)
{
    if (at + 2 >= filled) return;
    unsigned h = HashAt(at);
    chainPrev[at & (kChainSlots - 1)] = hashHead[h];
    hashHead[h] = static_cast<std::uint16_t>(at);
}

void Refill(ByteFile& input)
{
    while (!inputEnded && filled - position < kLookAhead) {
        std::uint32_t room = position + kRefillLimit - filled;
        unsigned at = filled & kRingMask;
        unsigned want = kRingSize - at;
        if (want > room) want = room;
        std::uint16_t got = ReadBlock(input, ring + at, static_cast<std::uint16_t>(want));
        crc = Crc16Update(crc, ring + at, got);
        filled += got;
        if (got < want) inputEnded = true;
    }
}

// Longest match for the current position; length 0 when none of 3 or more.
unsigned FindMatch(unsigned& distance)
{
    std::uint32_t available = filled - position;
    unsigned limit = available < kMaxMatch ? static_cast<unsigned>(available) : kMaxMatch;
    if (limit < kMinMatch) return 0;
    unsigned best = 0;
    unsigned lastDistance = 0;
    std::uint16_t candidate = hashHead[HashAt(position)];
    for (unsigned tries = 0; tries < kMaxChain; ++tries) {
        unsigned d = static_cast<std::uint16_t>(static_cast<std::uint16_t>(position) - candidate);
        // Chains run strictly backwards; anything else is a reused slot.
        if (d <= lastDistance || d > kMaxDistance || d > position) break;
        lastDistance = d;
        std::uint32_t source = position - d;
        if (RingAt(source + best) == RingAt(position + best)) {
            unsigned length = 0;
            while (length < limit && RingAt(source + length) == RingAt(position + length)) ++length;
            if (length > best) {
                best = length;
                distance = d;
                if (length == limit) break;
            }
        }
        candidate = chainPrev[candidate & (kChainSlots - 1)];
    }
    return best >= kMinMatch ? best : 0;
}

void StartItem()
{
    if (groupItems == 0) {
        flagIndex = outUsed;
        out[outUsed++] = 0;
    }
}

void EndItem(ByteFile& output)
{
    groupItems = (groupItems + 1) & 7;
    // Only whole groups leave the buffer: the flag byte changes until then.
    if (groupItems == 0 && outUsed + kGroupMax > kOutSize) {
        WriteBlock(output, out, static_cast<std::uint16_t>(outUsed));
        flushed += outUsed;
        outUsed = 0;
    }
}

void EmitLiteral(std::uint8_t value)
{
    StartItem();
    out[flagIndex] = static_cast<std::uint8_t>(out[flagIndex] | (1u << groupItems));
    out[outUsed++] = value;
}

void EmitMatch(unsigned length, unsigned distance)
{
    StartItem();
    unsigned code = (kRingStart + position - distance) & 0xFFF;
    out[outUsed++] = static_cast<std::uint8_t>(code & 0xFF);
    out[outUsed++] = static_cast<std::uint8_t>(((code >> 4) & 0xF0) | (length - kMinMatch));
}

void ResetState()
{
    for (unsigned i = 0; i < kHashSize; ++i) hashHead[i] = 0;
    for (unsigned i = 0; i < kChainSlots; ++i) chainPrev[i] = 0;
    position = 0;
    filled = 0;
    inputEnded = false;
    crc = 0;
    outUsed = 0;
    groupItems = 0;
    flushed = 0;
}

}  // namespace

bool PackLz5(ByteFile& input, ByteFile& output, std::uint32_t limit, Lz5Outcome& outcome)
{
    ResetState();
    Refill(input);
    while (position < filled) {
        unsigned distance = 0;
        unsigned length = FindMatch(distance);
        if (length != 0) {
            EmitMatch(length, distance);
        } else {
            length = 1;
            EmitLiteral(RingAt(position));
        }
        for (unsigned k = 0; k < length; ++k) Insert(position + k);
        position += length;
        if (flushed + outUsed >= limit) return false;
        EndItem(output);
        Refill(input);
    }
    if (outUsed != 0) WriteBlock(output, out, static_cast<std::uint16_t>(outUsed));
    outcome.original = filled;
    outcome.packed = flushed + outUsed;
    outcome.crc = crc;
    return true;
}
