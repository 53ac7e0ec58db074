// One LZH member header, decoded byte by byte where it stands in a file,
// and the rule that leads from it to the next: the one reader of the member
// chain. It has two views of a chain.
//
// The stub's view is what the self-extractor itself walks: a level-0
// fixed part of 22 bytes, "-l" at offsets 2 and 3, a size byte of 0 as the
// end mark, the next header at position + 24 + N + packed size, wrapping
// at 2^32. The checker's flag verdict and the packer's checks of what the
// archiver wrote take this view, so that an all-clear means the stub runs
// no batch.
//
// The full view reads every level: 0 and 1 (the header sum, the extended
// headers of level 1) and 2 (its extended headers: name, folder, Unix time,
// attributes, and the header CRC), and puts the next header where the
// header's own sizes say, never past the end of the file. The list, the
// test, the undo and the conversion's checks take this view, as lhasa and
// 7-Zip read an archive.
#pragma once
#include <cstdint>

#include "dos_services.h"
#include "lzh_decoder.h"
#include "runtime.h"
#include "short_text.h"

// The stub's view ----------------------------------------------------------

// A level-0 fixed part as the stub reads it, with the bytes the file held.
struct StubHeader {
    std::uint8_t bytes[22];
    std::uint16_t delivered;
};

enum class StubStep : std::uint8_t {
    Member,   // "-l" at offsets 2 and 3 of a whole fixed part
    EndMark,  // a size byte of 0
    Broken,   // the file ends inside the fixed part, or no "-l" is there
};

// Reads the fixed part at `position` and says what it is.
StubStep ReadStubHeader(ByteFile& file, std::uint32_t position, StubHeader& header);
// The stub's next header: position + 24 + N + packed size, wrapping at 2^32.
std::uint32_t StubNextPosition(std::uint32_t position, const StubHeader& header);
// A walk of the stub's view that has read this many headers has read more
// than any archive of a DOS file holds (each header takes at least 24
// bytes, and a DOS file is below 4 GB): it runs in a circle and ends there,
// whatever positions it met.
constexpr std::uint32_t kStubWalkMostHeaders = 0xFFFFFFFFu / 24u;

// The full view ----------------------------------------------------------

enum class HeaderFault : std::uint8_t {
    None,
    Cut,        // the file ends inside the header
    NotHeader,  // no "-l" method where a header belongs
    Level,      // a level other than 0, 1 and 2
    Sum,        // a level-0 or level-1 header whose sum does not hold
    HeaderCrc,  // a level-2 header whose CRC does not hold
    Sizes,      // header sizes that do not fit together
};

struct LzhHeader {
    std::uint32_t position;
    std::uint8_t level;
    std::uint8_t methodId[5];  // as stored ("-lh5-")
    LzhMember member;          // method, data position, sizes, the data's CRC-16
    dos::DateTime stamp;       // DOS date and time (from the Unix time where there is one)
    std::uint8_t attribute;
    // The folder, if any, then the name, as stored (code page bytes), each
    // folder ended by '\'; cut at 255 bytes. A damaged header of level 0 or
    // 1 still has the name its bytes hold, for the report.
    ShortText name;
    std::uint32_t next;  // the header after this member's data
    bool dataCut;        // the data runs past the end of the file
    HeaderFault fault;
};

enum class LzhStep : std::uint8_t {
    Member,     // `header` holds a sound header (its data may be cut: dataCut)
    EndMark,    // a size byte of 0
    NoEndMark,  // the file ends where a header belongs
    Damaged,    // `header.fault` says how
};

// Reads the header at `position` of `file`, whose size is `fileSize`.
LzhStep ReadLzhHeader(ByteFile& file, std::uint32_t position, std::uint32_t fileSize,
                      LzhHeader& header);
// The DOS date and time of a Unix time (seconds since 1970, as UTC), within
// DOS's years 1980 to 2107.
dos::DateTime DosStampOfUnixTime(std::uint32_t seconds);
