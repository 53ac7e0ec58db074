// Directory search through INT 21h 4Eh / 4Fh, each search with a find record
// (DTA) of its own.
#include "byte_order.h"
#include "dos_internal.h"

namespace dos {
namespace {

using dosplat::DosName;
using dosplat::Int21;
using dosplat::Near;
using dosplat::Registers;

// Offsets in the 43-byte find record (the DTA).
constexpr unsigned kFoundAttribute = 0x15;
constexpr unsigned kFoundSize = 0x1A;
constexpr unsigned kFoundName = 0x1E;
constexpr unsigned kFoundNameLength = 13;

void Deliver(FindRecord& record)
{
    const std::uint8_t* dta = record.state;
    unsigned length = 0;
    while (length < kFoundNameLength && dta[kFoundName + length] != 0) ++length;
    record.name = MakeText(dta + kFoundName, length);
    // Bits 6 and 7 are no attributes of a DOS entry, and are the host's marks.
    record.attribute = dta[kFoundAttribute] & ~(kAttrHostLink | kAttrHostForeignName);
    record.size = Get32(dta + kFoundSize);
    // A folder has no size on a DOS disk; DOSBox passes on the host's.
    if ((record.attribute & kAttrFolder) != 0) record.size = 0;
}

bool IsDotEntry(const ShortText& name)
{
    return (name.len == 1 && name.ch[0] == '.') ||
           (name.len == 2 && name.ch[0] == '.' && name.ch[1] == '.');
}

// Each record is its own DTA, so that searches do not disturb one another and
// a DTA that a program start moved elsewhere does not matter.
std::uint16_t Search(Registers r, FindRecord& record)
{
    for (;;) {
        Registers dta{.ax = 0x1A00, .dx = Near(record.state)};
        Int21(dta);
        if (Int21(r)) return r.ax;
        Deliver(record);
        // The host never reports "." and ".."; the programs see the same lists.
        if (!IsDotEntry(record.name)) return 0;
        r = Registers{.ax = 0x4F00};
    }
}

}  // namespace

std::uint16_t FindFirst(const ShortText& pattern, std::uint8_t attributeMask, FindRecord& record)
{
    DosName text;
    if (!dosplat::ToDosName(pattern, text)) return dos::kErrPathNotFound;
    // The host's own marks mean nothing to DOS.
    std::uint8_t dosMask = attributeMask & ~(kAttrHostLink | kAttrHostForeignName);
    return Search(Registers{.ax = 0x4E00, .cx = dosMask, .dx = Near(text.text)}, record);
}

std::uint16_t FindNext(FindRecord& record) { return Search(Registers{.ax = 0x4F00}, record); }

}  // namespace dos
