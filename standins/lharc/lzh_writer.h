// Level-0 LZH archives: the member header, the members, the end mark.
#pragma once
#include <cstdint>

#include "runtime.h"
#include "short_text.h"

// The longest member name a level-0 header can carry: its size byte is 22 + N.
constexpr unsigned kMaxMemberName = 255 - 22;
constexpr unsigned kMaxMemberHeader = 24 + kMaxMemberName;

enum class MemberMethod : std::uint8_t { Stored, Lh5, Lh6, Lh7 };

// Encodes a header into `header` (at least 24 + name length bytes); gives
// its length. `stamp` is the member's DOS date and time.
unsigned EncodeMemberHeader(std::uint8_t* header, MemberMethod method, std::uint32_t packed,
                            std::uint32_t original, const dos::DateTime& stamp,
                            const ShortText& name, std::uint16_t crc);

// Appends the file `sourceName` under `memberName` at `archiveEnd` (the
// archive's current position) in the smallest of -lh5-, -lh6- and -lh7-
// whose window spans it, stored when that does not make it smaller; moves
// `archiveEnd` past the member. When the far memory for that window cannot
// be had, a smaller window that fits packs it, or it is stored when none
// does: `littleMemory` tells. The member is dated as the file is.
MemberMethod AddMember(ByteFile& archive, std::uint32_t& archiveEnd, const ShortText& sourceName,
                       const ShortText& memberName, bool& littleMemory);

void WriteEndMark(ByteFile& archive);
