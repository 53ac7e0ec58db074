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
#include "far_move.h"
#include "dos_services.h"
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

bool reserved;
dos::Linear text;
dos::Linear chain;  // chainBytes / 2 16-bit entries
dos::Linear heads;  // kHashSize 16-bit entries
std::uint32_t textSize;
std::uint32_t chainBytes;
std::uint32_t chainMask;  // a position's slot: position & chainMask
std::uint32_t keepBehind;  // the window: bytes kept before the position coded

ByteFile* source;
std::uint32_t sourceLeft;
std::uint32_t inputEnd;  // member position just past the last byte to read
std::uint32_t textBase;  // member position of text[0]
std::uint32_t filled;    // member position just past the bytes read
bool ended;
std::uint16_t crc;
std::uint32_t candidatesLeft;
std::uint32_t stretchEnd;

std::uint16_t GetWord(dos::Linear at) { return dos::FarReadWord(at); }

void PutWord(dos::Linear at, std::uint16_t value) { dos::FarWriteWord(at, value); }

dos::Linear TextAt(std::uint32_t position) { return text + (position - textBase); }

dos::Linear ChainAt(std::uint32_t position) { return chain + 2 * (position & chainMask); }

unsigned HashOf(const std::uint8_t* bytes)
{
    std::uint32_t key = static_cast<std::uint32_t>(bytes[0]) << 16 |
                        static_cast<std::uint32_t>(bytes[1]) << 8 | bytes[2];
    // The top 16 bits of the product, scaled to the heads.
    return static_cast<unsigned>(((key * 2654435761u) >> 16) * kHashSize >> 16);
}

void ClearFar(dos::Linear at, std::uint32_t count)
{
    for (unsigned i = 0; i < kTransferSize; ++i) TransferBuffer[i] = 0;
    while (count != 0) {
        std::uint16_t part = count < kTransferSize ? static_cast<std::uint16_t>(count)
                                                   : static_cast<std::uint16_t>(kTransferSize);
        dos::FarPut(TransferBuffer, at, part);
        at += part;
        count -= part;
    }
}

// Moves the window down so that text[0] is member position `base`.
void Slide(std::uint32_t base)
{
    FarMoveDown(text + (base - textBase), text, filled - base);
    textBase = base;
}

}  // namespace

bool ReserveMatchFinder(std::uint32_t maxDistance, std::uint32_t size, bool narrow)
{
    if (reserved) ReleaseMatchFinder();
    std::uint32_t sliding = maxDistance + 1 + kLoadAhead + kTransferSize;
    std::uint32_t slots = narrow ? maxDistance + 1 : kChainSize;
    textSize = size < sliding ? size : sliding;
    chainBytes = 2 * (size < slots ? size : slots);
    chainMask = slots - 1;
    keepBehind = maxDistance;
    if (!TakeHeapBlock(textSize, text)) return false;
    if (!TakeHeapBlock(chainBytes, chain)) {
        GiveHeapBlock(text, textSize);
        return false;
    }
    if (!TakeHeapBlock(2 * kHashSize, heads)) {
        GiveHeapBlock(chain, chainBytes);
        GiveHeapBlock(text, textSize);
        return false;
    }
    reserved = true;
    return true;
}

void ReleaseMatchFinder()
{
    if (!reserved) return;
    GiveHeapBlock(heads, 2 * kHashSize);
    GiveHeapBlock(chain, chainBytes);
    GiveHeapBlock(text, textSize);
    reserved = false;
}

void StartInput(ByteFile& input, std::uint32_t size)
{
    source = &input;
    sourceLeft = size;
    inputEnd = size;
    textBase = 0;
    filled = 0;
    ended = size == 0;
    crc = 0;
    // Zero heads name position 0: harmless, every candidate is checked.
    ClearFar(heads, 2 * kHashSize);
}

std::uint32_t LoadInput(std::uint32_t from, std::uint32_t upTo)
{
    if (upTo > inputEnd) upTo = inputEnd;
    if (upTo - textBase > textSize) Slide(from - keepBehind);
    while (!ended && filled < upTo) {
        std::uint32_t room = textBase + textSize - filled;
        std::uint32_t want = room < kTransferSize ? room : kTransferSize;
        if (want > sourceLeft) want = sourceLeft;
        std::uint16_t got = ReadBlock(*source, TransferBuffer, static_cast<std::uint16_t>(want));
        crc = Crc16Update(crc, TransferBuffer, got);
        dos::FarPut(TransferBuffer, TextAt(filled), got);
        filled += got;
        sourceLeft -= got;
        if (got < want || sourceLeft == 0) ended = true;
    }
    return filled;
}

std::uint16_t InputCrc() { return crc; }

void GetInput(std::uint32_t at, std::uint8_t* to, unsigned count)
{
    dos::FarGet(TextAt(at), to, static_cast<std::uint16_t>(count));
}

void InsertPositions(std::uint32_t from, std::uint32_t to, const std::uint8_t* bytes,
                     std::uint32_t end)
{
    RenewSearch(from, to);
    // The chain entries of the stretch are consecutive: gathered in the copy
    // buffer (free between loading and parsing), then put in one or two moves.
    static_assert(2 * (kLoadAhead - 2) <= kTransferSize, "a stretch's entries fit the buffer");
    unsigned count = 0;
    for (std::uint32_t at = from; at < to && at + 2 < end; ++at, ++count) {
        dos::Linear head = heads + 2 * HashOf(bytes + (at - from));
        std::uint16_t previous = GetWord(head);
        Put16(TransferBuffer + 2 * count, previous);
        PutWord(head, static_cast<std::uint16_t>(at));
    }
    std::uint32_t slot = from & chainMask;
    unsigned first = count < chainMask + 1 - slot ? count : static_cast<unsigned>(chainMask + 1 - slot);
    dos::FarPut(TransferBuffer, chain + 2 * slot, static_cast<std::uint16_t>(2 * first));
    if (first < count)
        dos::FarPut(TransferBuffer + 2 * first, chain, static_cast<std::uint16_t>(2 * (count - first)));
}

void RenewSearch(std::uint32_t from, std::uint32_t to)
{
    candidatesLeft = (to - from) * kCandidatesPerPosition;
    stretchEnd = to;
}

unsigned FindMatches(std::uint32_t at, unsigned limit, std::uint32_t maxDistance,
                     const std::uint8_t* ahead, Match* out)
{
    // The walk runs once per position and tries some fifteen candidates:
    // everything it needs is in locals, and a candidate costs two far reads,
    // its link and the two bytes that end the longest match so far.
    const dos::Linear here = TextAt(at);
    const dos::Linear links = chain;
    const std::uint16_t mask = static_cast<std::uint16_t>(chainMask);
    const std::uint16_t position = static_cast<std::uint16_t>(at);
    const std::uint32_t reach = maxDistance < at ? maxDistance : at;
    unsigned count = 0;
    unsigned best = kMinMatch - 1;
    std::uint16_t want = Get16(ahead + best - 1);
    std::uint32_t lastDistance = 0;
    std::uint16_t candidate = GetWord(ChainAt(at));
    // Up to three shares for one position, since most need far fewer.
    std::uint32_t share = 3 * (candidatesLeft / (stretchEnd > at ? stretchEnd - at : 1));
    unsigned budget = share > kMaxCandidates ? kMaxCandidates
                      : share < kFewCandidates ? kFewCandidates
                                               : static_cast<unsigned>(share);
    unsigned tried = 0;
    bool good = false;
    for (;;) {
        std::uint32_t distance = static_cast<std::uint16_t>(position - candidate);
        if (distance <= lastDistance || distance > reach) break;
        lastDistance = distance;
        ++tried;
        // The byte that would make this candidate the longest so far, and
        // the one before it, first.
        if (GetWord(here - distance + best - 1) == want) {
            unsigned length = dos::FarMatch(here - distance, here, static_cast<std::uint16_t>(limit));
            if (length > best) {
                if (count == kMaxMatches) --count;
                out[count].length = static_cast<std::uint16_t>(length);
                out[count].distance = static_cast<std::uint16_t>(distance);
                ++count;
                best = length;
                if (length == limit || length >= kNiceLength) break;
                want = Get16(ahead + best - 1);
                if (!good && length >= kGoodLength) {
                    good = true;
                    budget = tried - 1 + (budget - tried + 1) / 4;
                }
            }
        }
        if (tried >= budget) break;
        candidate = GetWord(links + 2u * static_cast<std::uint16_t>(candidate & mask));
    }
    candidatesLeft = tried < candidatesLeft ? candidatesLeft - tried : 0;
    return count;
}
