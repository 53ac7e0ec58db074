// Files through INT 21h. DOS's own error codes come back as they are.
#include "dos_internal.h"

namespace dos {
namespace {

using dosplat::DosName;
using dosplat::Int21;
using dosplat::Near;
using dosplat::Registers;

// A call that takes a name at DS:DX; AX receives the result.
std::uint16_t NameCall(std::uint16_t ax, std::uint16_t cx, const ShortText& name,
                       std::uint16_t& result)
{
    DosName text;
    if (!dosplat::ToDosName(name, text)) return dos::kErrPathNotFound;
    Registers r{.ax = ax, .cx = cx, .dx = Near(text.text)};
    if (Int21(r)) return r.ax;
    result = r.ax;
    return 0;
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

std::uint16_t CreateNew(const ShortText& name, Handle& handle)
{
    std::uint16_t error = NameCall(0x5B00, 0, name, handle);
    if (error != dos::kErrInvalidFunction) return error;
    // DOS before 3.0 has no 5Bh: an open that finds the file says it is
    // there, and only then does 3Ch create it.
    Handle probe = 0;
    if (NameCall(0x3D00, 0, name, probe) == 0) {
        Close(probe);
        return dos::kErrFileExists;
    }
    return NameCall(0x3C00, 0, name, handle);
}

std::uint16_t Read(Handle handle, void* buffer, std::uint16_t count, std::uint16_t& got)
{
    got = 0;
    Registers r{.ax = 0x3F00, .bx = handle, .cx = count, .dx = Near(buffer)};
    if (Int21(r)) return r.ax;
    got = r.ax;
    return 0;
}

std::uint16_t Write(Handle handle, const void* buffer, std::uint16_t count, std::uint16_t& written)
{
    written = 0;
    // A write of no bytes would cut the file at the current position; the
    // host writes nothing, and so does this.
    if (count == 0) return 0;
    Registers r{.ax = 0x4000, .bx = handle, .cx = count, .dx = Near(buffer)};
    if (Int21(r)) return r.ax;
    written = r.ax;  // fewer than asked: the disk is full
    return 0;
}

std::uint16_t Seek(Handle handle, std::uint32_t offset, std::uint8_t origin,
                   std::uint32_t& position)
{
    Registers r{.ax = static_cast<std::uint16_t>(0x4200 | origin),
                .bx = handle,
                .cx = static_cast<std::uint16_t>(offset >> 16),
                .dx = static_cast<std::uint16_t>(offset)};
    if (Int21(r)) return r.ax;
    position = static_cast<std::uint32_t>(r.dx) << 16 | r.ax;
    return 0;
}

std::uint16_t ReadAt(Handle handle, std::uint32_t position, void* buffer, std::uint16_t count,
                     std::uint16_t& got, bool& seekFailed)
{
    got = 0;
    std::uint32_t reached = 0;
    std::uint16_t error = Seek(handle, position, kSeekStart, reached);
    seekFailed = error != 0;
    if (error != 0) return error;
    return Read(handle, buffer, count, got);
}

std::uint16_t Close(Handle handle)
{
    Registers r{.ax = 0x3E00, .bx = handle};
    if (Int21(r)) return r.ax;
    return 0;
}

std::uint16_t Rename(const ShortText& from, const ShortText& to)
{
    DosName oldName;
    DosName newName;
    if (!dosplat::ToDosName(from, oldName) || !dosplat::ToDosName(to, newName))
        return dos::kErrPathNotFound;
    // DS:DX the old name, ES:DI the new one, both in the program's segment.
    Registers r{.ax = 0x5600, .dx = Near(oldName.text), .di = Near(newName.text)};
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
    Registers r{.ax = 0x4400, .bx = handle};
    if (Int21(r)) return r.ax;
    info = r.dx;
    return 0;
}

std::uint16_t GetFileDateTime(Handle handle, DateTime& stamp)
{
    Registers r{.ax = 0x5700, .bx = handle};
    if (Int21(r)) return r.ax;
    stamp.time = r.cx;
    stamp.date = r.dx;
    return 0;
}

std::uint16_t SetFileDateTime(Handle handle, const DateTime& stamp)
{
    Registers r{.ax = 0x5701, .bx = handle, .cx = stamp.time, .dx = stamp.date};
    if (Int21(r)) return r.ax;
    return 0;
}

std::uint16_t Commit(Handle handle)
{
    if (Version() < kCommitVersion) return 0;
    Registers r{.ax = 0x6800, .bx = handle};
    if (Int21(r)) return r.ax;
    return 0;
}

std::uint16_t IdentityOf(Handle, FileIdentity& identity)
{
    identity = FileIdentity{0, 0};
    return 0;
}

std::uint16_t EraseIfSame(const ShortText& name, const FileIdentity&) { return Erase(name); }

bool CaseTwins(const ShortText&, ShortText&, ShortText&) { return false; }

std::uint16_t AccessOf(Handle, FileAccess& access)
{
    access.bits = 0;
    return 0;
}

std::uint16_t GiveAccess(Handle, const FileAccess&) { return 0; }

}  // namespace dos
