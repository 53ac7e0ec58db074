// The window slides in far memory: the text block holds the window before
// the stretch being coded and the stretch itself, or the whole input when
// that is no larger. The chains link each position to the previous one with
// the same first three bytes; they keep positions in 16 bits, indexed by
// position modulo 64 KB (modulo the window when narrow), so an entry older
// than the window reads as a wrong position: every candidate is checked
// against the bytes themselves, and the walk stops where distances stop
// rising.
#include "match_finder.h"

#include "byte_order.h"
#include "crc16.h"
#include "dos_services.h"
#include "encoder_state.h"
#include "far_move.h"
#include "heap.h"
#include "lh_format.h"
#include "lharc_state.h"

namespace {

// Hash heads: 14K of them (28 KB) and the store's 12K symbols (36 KB), 64 KB
// together, fit beside the text and chains of a 65,024-byte member in what
// FreeDOS leaves the archiver under the packer (270,768 bytes). The more
// heads, the fewer positions share a chain: walks are shorter and find more
// within their budget.
constexpr std::uint32_t kHashSize = 14336;
constexpr std::uint32_t kChainSize = 1u << 16;  // slots of the widest chains
constexpr unsigned kMaxCandidates = 192;
// Candidates a stretch may try, shared out over its positions as they come:
// code needs a fifth of it, a text of a few words four times as much, and
// would otherwise take minutes on DOS.
constexpr std::uint32_t kCandidatesPerPosition = 24;
constexpr unsigned kFewCandidates = 8;
// A match this long ends the search: longer ones gain little, and on very
// repetitive data every candidate would be one.
constexpr unsigned kNiceLength = 128;
// Once a match this long is found, only a quarter of the candidates left
// are tried.
constexpr unsigned kGoodLength = 32;

std::uint16_t GetWord(dos::Linear at) { return dos::FarReadWord(at); }

void PutWord(dos::Linear at, std::uint16_t value) { dos::FarWriteWord(at, value); }

dos::Linear TextAt(std::uint32_t position)
{
    return Encoder.match.text + (position - Encoder.match.textBase);
}

dos::Linear ChainAt(std::uint32_t position)
{
    return Encoder.match.chain + 2 * (position & Encoder.match.chainMask);
}

unsigned HashOf(const std::uint8_t* bytes)
{
    std::uint32_t key = static_cast<std::uint32_t>(bytes[0]) << 16 |
                        static_cast<std::uint32_t>(bytes[1]) << 8 | bytes[2];
    // The top 16 bits of the product, scaled to the heads.
    return static_cast<unsigned>(((key * 2654435761u) >> 16) * kHashSize >> 16);
}

void ClearFar(dos::Linear at, std::uint32_t count)
{
    for (unsigned i = 0; i < kTransferSize; ++i) Encoder.transfer[i] = 0;
    while (count != 0) {
        std::uint16_t part = count < kTransferSize ? static_cast<std::uint16_t>(count)
                                                   : static_cast<std::uint16_t>(kTransferSize);
        dos::FarPut(Encoder.transfer, at, part);
        at += part;
        count -= part;
    }
}

// Moves the window down so that text[0] is member position `base`.
void Slide(std::uint32_t base)
{
    FarMoveDown(Encoder.match.text + (base - Encoder.match.textBase), Encoder.match.text,
                Encoder.match.filled - base);
    Encoder.match.textBase = base;
}

}  // namespace

bool ReserveMatchFinder(std::uint32_t maxDistance, std::uint32_t size, bool narrow)
{
    if (Encoder.match.reserved) ReleaseMatchFinder();
    std::uint32_t sliding = maxDistance + 1 + kLoadAhead + kTransferSize;
    std::uint32_t slots = narrow ? maxDistance + 1 : kChainSize;
    Encoder.match.textSize = size < sliding ? size : sliding;
    Encoder.match.chainBytes = 2 * (size < slots ? size : slots);
    Encoder.match.chainMask = slots - 1;
    Encoder.match.keepBehind = maxDistance;
    if (!TakeHeapBlock(Encoder.match.textSize, Encoder.match.text)) return false;
    if (!TakeHeapBlock(Encoder.match.chainBytes, Encoder.match.chain)) {
        GiveHeapBlock(Encoder.match.text, Encoder.match.textSize);
        return false;
    }
    if (!TakeHeapBlock(2 * kHashSize, Encoder.match.heads)) {
        GiveHeapBlock(Encoder.match.chain, Encoder.match.chainBytes);
        GiveHeapBlock(Encoder.match.text, Encoder.match.textSize);
        return false;
    }
    Encoder.match.reserved = true;
    return true;
}

void ReleaseMatchFinder()
{
    if (!Encoder.match.reserved) return;
    GiveHeapBlock(Encoder.match.heads, 2 * kHashSize);
    GiveHeapBlock(Encoder.match.chain, Encoder.match.chainBytes);
    GiveHeapBlock(Encoder.match.text, Encoder.match.textSize);
    Encoder.match.reserved = false;
}

void StartInput(ByteFile& input, std::uint32_t size)
{
    Encoder.match.source = &input;
    Encoder.match.sourceLeft = size;
    Encoder.match.inputEnd = size;
    Encoder.match.textBase = 0;
    Encoder.match.filled = 0;
    Encoder.match.ended = size == 0;
    Encoder.match.crc = 0;
    // Zero heads name position 0: harmless, every candidate is checked.
    ClearFar(Encoder.match.heads, 2 * kHashSize);
}

std::uint32_t LoadInput(std::uint32_t from, std::uint32_t upTo)
{
    if (upTo > Encoder.match.inputEnd) upTo = Encoder.match.inputEnd;
    if (upTo - Encoder.match.textBase > Encoder.match.textSize)
        Slide(from - Encoder.match.keepBehind);
    while (!Encoder.match.ended && Encoder.match.filled < upTo) {
        std::uint32_t room = Encoder.match.textBase + Encoder.match.textSize - Encoder.match.filled;
        std::uint32_t want = room < kTransferSize ? room : kTransferSize;
        if (want > Encoder.match.sourceLeft) want = Encoder.match.sourceLeft;
        std::uint16_t got =
            ReadBlock(*Encoder.match.source, Encoder.transfer, static_cast<std::uint16_t>(want));
        Encoder.match.crc = Crc16Update(Encoder.match.crc, Encoder.transfer, got);
        dos::FarPut(Encoder.transfer, TextAt(Encoder.match.filled), got);
        Encoder.match.filled += got;
        Encoder.match.sourceLeft -= got;
        if (got < want || Encoder.match.sourceLeft == 0) Encoder.match.ended = true;
    }
    return Encoder.match.filled;
}

std::uint16_t InputCrc() { return Encoder.match.crc; }

void GetInput(std::uint32_t at, std::uint8_t* to, unsigned count)
{
    dos::FarGet(TextAt(at), to, static_cast<std::uint16_t>(count));
}

void InsertPositions(std::uint32_t from, std::uint32_t to, const std::uint8_t* bytes,
                     std::uint32_t end)
{
    RenewSearch(from, to);
    // The chain entries of the stretch are consecutive: gathered in the copy
    // buffer (see encoder_state.h for when it is free), then put in one or two
    // moves.
    static_assert(2 * (kLoadAhead - 2) <= kTransferSize, "a stretch's entries fit the buffer");
    unsigned count = 0;
    for (std::uint32_t at = from; at < to && at + 2 < end; ++at, ++count) {
        dos::Linear head = Encoder.match.heads + 2 * HashOf(bytes + (at - from));
        std::uint16_t previous = GetWord(head);
        Put16(Encoder.transfer + 2 * count, previous);
        PutWord(head, static_cast<std::uint16_t>(at));
    }
    std::uint32_t slot = from & Encoder.match.chainMask;
    unsigned first = count < Encoder.match.chainMask + 1 - slot
                         ? count
                         : static_cast<unsigned>(Encoder.match.chainMask + 1 - slot);
    dos::FarPut(Encoder.transfer, Encoder.match.chain + 2 * slot,
                static_cast<std::uint16_t>(2 * first));
    if (first < count)
        dos::FarPut(Encoder.transfer + 2 * first, Encoder.match.chain,
                    static_cast<std::uint16_t>(2 * (count - first)));
}

void RenewSearch(std::uint32_t from, std::uint32_t to)
{
    Encoder.match.candidatesLeft = (to - from) * kCandidatesPerPosition;
    Encoder.match.stretchEnd = to;
}

unsigned FindMatches(std::uint32_t at, unsigned limit, std::uint32_t maxDistance,
                     const std::uint8_t* ahead, Match* out)
{
    // The walk runs once per position and tries some fifteen candidates:
    // the step along the chain (dos::FarWalkChain) passes over those whose word
    // at the end of the longest match so far differs; each one it stops at
    // is compared here in full.
    const dos::Linear here = TextAt(at);
    dos::ChainWalk& walk = dos_chain_walk;
    unsigned count = 0;
    unsigned best = kMinMatch - 1;
    walk.probe = here + best - 1;
    walk.chain = Encoder.match.chain;
    walk.position = static_cast<std::uint16_t>(at);
    walk.candidate = GetWord(ChainAt(at));
    walk.lastDistance = 0;
    walk.reach = static_cast<std::uint16_t>(maxDistance < at ? maxDistance : at);
    walk.want = Get16(ahead + best - 1);
    walk.mask = static_cast<std::uint16_t>(Encoder.match.chainMask);
    walk.tried = 0;
    // Up to three shares for one position, since most need far fewer.
    std::uint32_t share = 3 * (Encoder.match.candidatesLeft /
                               (Encoder.match.stretchEnd > at ? Encoder.match.stretchEnd - at : 1));
    walk.budget = share > kMaxCandidates   ? kMaxCandidates
                  : share < kFewCandidates ? kFewCandidates
                                           : static_cast<std::uint16_t>(share);
    bool good = false;
    while (dos::FarWalkChain()) {
        unsigned length =
            dos::FarMatch(here - walk.lastDistance, here, static_cast<std::uint16_t>(limit));
        if (length > best) {
            if (count == kMaxMatches) --count;
            out[count].length = static_cast<std::uint16_t>(length);
            out[count].distance = walk.lastDistance;
            ++count;
            best = length;
            if (length == limit || length >= kNiceLength) break;
            walk.want = Get16(ahead + best - 1);
            walk.probe = here + best - 1;
            if (!good && length >= kGoodLength) {
                good = true;
                walk.budget =
                    static_cast<std::uint16_t>(walk.tried - 1 + (walk.budget - walk.tried + 1) / 4);
            }
        }
        if (walk.tried >= walk.budget) break;
        walk.candidate = GetWord(Encoder.match.chain +
                                 2u * static_cast<std::uint16_t>(walk.candidate & walk.mask));
    }
    Encoder.match.candidatesLeft =
        walk.tried < Encoder.match.candidatesLeft ? Encoder.match.candidatesLeft - walk.tried : 0;
    return count;
}
