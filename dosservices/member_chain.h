// One step of a walk over an archive's chain of level-0 member headers, the
// whole header read at once: its fixed part, its name and the CRC behind
// it, with what the decoder needs of it. Both programs walk this way when
// they look past the names (the checker's list and test, the packer's undo).
#pragma once
#include <cstdint>

#include "lzh_decoder.h"
#include "runtime.h"
#include "sfx_layout.h"
#include "short_text.h"

// The fixed part, the longest name a size byte can give and the CRC behind it.
constexpr unsigned kHeaderRoom = kHeaderFixedLength + 255 + kHeaderCrcLength;
constexpr unsigned kMethodOffset = 2;
constexpr unsigned kMethodLength = 5;
constexpr unsigned kTimeOffset = 15;
constexpr unsigned kDateOffset = 17;

struct MemberHeader {
    std::uint8_t bytes[kHeaderRoom];
    std::uint16_t delivered;  // bytes of `bytes` the file held
    ShortText storedName;     // the member's name as stored, as far as the file holds it
    LzhMember member;         // valid when `complete`
    bool complete;            // the header holds its whole name and its CRC
};

// How a walk over the whole chain ended: at the end mark, where the file
// ends at a header's place (NoEndMark) or inside a fixed part (CutHeader),
// or at bytes that are no header (Broken).
enum class ChainEnd : std::uint8_t { EndMark, NoEndMark, CutHeader, Broken };

// Reads the header at `position` into `header`; false at the end mark or
// where the chain breaks, with `end` saying which.
bool ReadMemberHeader(ByteFile& file, std::uint32_t position, MemberHeader& header, ChainEnd& end);
// The header's own checksum (offset 1): the sum of the bytes its size byte
// counts, from offset 2. False when the file does not hold them all.
bool HeaderChecksumHolds(const MemberHeader& header);
