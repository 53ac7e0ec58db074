// Files and directory search through INT 21h. DOS's own error codes come
// back as they are.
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

// A call that takes a name at DS:DX; AX receives the result.
std::uint16_t NameCall(std::uint16_t ax, std::uint16_t cx, const ShortText& name,
                       std::uint16_t& result)
{
    DosName text;
    dosplat::ToDosName(name, text);
    Registers r{ax, 0, cx, Near(text.text), 0};
    if (Int21(r)) return r.ax;
    result = r.ax;
    return 0;
}

void Deliver(FindRecord& record)
{
    const std::uint8_t* dta = record.state;
    unsigned length = 0;
    while (length < kFoundNameLength && dta[kFoundName + length] != 0) ++length;
    record.name = MakeText(dta + kFoundName, length);
    record.attribute = dta[kFoundAttribute];
    record.size = static_cast<std::uint32_t>(dta[kFoundSize]) |
                  static_cast<std::uint32_t>(dta[kFoundSize + 1]) << 8 |
                  static_cast<std::uint32_t>(dta[kFoundSize + 2]) << 16 |
                  static_cast<std::uint32_t>(dta[kFoundSize + 3]) << 24;
    // A folder has no size on a DOS disk; DOSBox passes on the host's.
    if ((record.attribute & 0x10) != 0) record.size = 0;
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
        Registers dta{0x1A00, 0, 0, Near(record.state), 0};
        Int21(dta);
        if (Int21(r)) return r.ax;
        Deliver(record);
        // The host never reports "." and ".."; the programs see the same lists.
        if (!IsDotEntry(record.name)) return 0;
        r = Registers{0x4F00, 0, 0, 0, 0};
    }
}

}  // namespace

std::uint16_t Open(const ShortText& name, std::uint8_t access, Handle& handle)
{
    return NameCall(static_cast<std::uint16_t>(0x3D00 | (access & 7)), 0, name, handle);
}

std::uint16_t Create(const ShortText& name, Handle& handle)
{
    return NameCall(0x3C00, 0, name, handle);
}

std::uint16_t Read(Handle handle, void* buffer, std::uint16_t count, std::uint16_t& got)
{
    got = 0;
    Registers r{0x3F00, handle, count, Near(buffer), 0};
    if (Int21(r)) return r.ax;
    got = r.ax;
    return 0;
}

std::uint16_t Write(Handle handle, const void* buffer, std::uint16_t count,
                    std::uint16_t& written)
{
    written = 0;
    // A write of no bytes would cut the file at the current position; the
    // host writes nothing, and so does this.
    if (count == 0) return 0;
    Registers r{0x4000, handle, count, Near(buffer), 0};
    if (Int21(r)) return r.ax;
    written = r.ax;  // fewer than asked: the disk is full
    return 0;
}

std::uint16_t Seek(Handle handle, std::uint32_t offset, std::uint8_t origin,
                   std::uint32_t& position)
{
    Registers r{static_cast<std::uint16_t>(0x4200 | origin), handle,
                static_cast<std::uint16_t>(offset >> 16), static_cast<std::uint16_t>(offset), 0};
    if (Int21(r)) return r.ax;
    position = static_cast<std::uint32_t>(r.dx) << 16 | r.ax;
    return 0;
}

std::uint16_t Close(Handle handle)
{
    Registers r{0x3E00, handle, 0, 0, 0};
    if (Int21(r)) return r.ax;
    return 0;
}

std::uint16_t Rename(const ShortText& from, const ShortText& to)
{
    DosName oldName;
    DosName newName;
    dosplat::ToDosName(from, oldName);
    dosplat::ToDosName(to, newName);
    // ES:DI takes the new name; ES already is the program's segment.
    Registers r{0x5600, 0, 0, Near(oldName.text), Near(newName.text)};
    if (Int21(r)) return r.ax;
    return 0;
}

std::uint16_t Erase(const ShortText& name)
{
    std::uint16_t ignored = 0;
    return NameCall(0x4100, 0, name, ignored);
}

std::uint16_t DeviceInfo(Handle handle, std::uint16_t& info)
{
    Registers r{0x4400, handle, 0, 0, 0};
    if (Int21(r)) return r.ax;
    info = r.dx;
    return 0;
}

std::uint16_t FindFirst(const ShortText& pattern, std::uint8_t attributeMask, FindRecord& record)
{
    DosName text;
    dosplat::ToDosName(pattern, text);
    return Search(Registers{0x4E00, 0, attributeMask, Near(text.text), 0}, record);
}

std::uint16_t FindNext(FindRecord& record)
{
    return Search(Registers{0x4F00, 0, 0, 0, 0}, record);
}

}  // namespace dos
