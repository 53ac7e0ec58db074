// Byte-wise files: every operation is checked at once, and a failure ends
// the run with the I/O failure report.
#include "runtime_internal.h"

std::uint8_t FileMode = dos::kAccessReadWrite;

namespace {

void RequireOpen(const ByteFile& file, IoOp op)
{
    if (!file.named) RunError(kErrNotAssigned, op);
    if (!file.open) RunError(kErrNotOpen, op);
}

void Opened(ByteFile& file)
{
    file.open = true;
    file.position = 0;
    file.cached = 0;
    file.cacheToEnd = false;
    file.cacheStart = 0;
}

// One positioned read; a failure is reported as the seek's or the read's,
// whichever part failed.
std::uint16_t ReadAtOrFail(const ByteFile& file, std::uint32_t position, std::uint8_t* to,
                           std::uint16_t count)
{
    std::uint16_t got = 0;
    bool seekFailed = false;
    std::uint16_t error = dos::ReadAt(file.handle, position, to, count, got, seekFailed);
    if (error != 0) RunError(error, seekFailed ? IoOp::Seek : IoOp::Read);
    return got;
}

// A read the cache cannot answer at a place apart from what it holds (a
// seek on to the next member header) fills at least this much, and on to the
// next multiple of the file's 4 KB: a header and its name take a few dozen
// bytes, the packed data between headers is passed over, and the bytes up
// to that edge lie in the same page or cluster (a short member's next header
// often among them). Reading on from what the cache holds, or at the start,
// fills it whole.
constexpr std::uint16_t kJumpFill = 512;
constexpr std::uint32_t kFillEdge = 4096;

// Fills the cache from `start` with one positioned read of `size` bytes.
void Refill(ByteFile& file, std::uint32_t start, std::uint16_t size)
{
    file.cached = 0;
    std::uint16_t got = ReadAtOrFail(file, start, file.cache, size);
    file.cacheStart = start;
    file.cached = got;
    file.cacheToEnd = got < size;
}

// How much a fill from `start` for a read of `count` bytes takes.
std::uint16_t FillSize(const ByteFile& file, std::uint32_t start, std::uint16_t count)
{
    bool readingOn =
        file.cached != 0 && start >= file.cacheStart && start - file.cacheStart <= file.cached;
    if (start == 0 || readingOn || count > kJumpFill || file.cacheSize <= kJumpFill)
        return file.cacheSize;
    std::uint32_t edge = (start + kJumpFill + kFillEdge - 1) / kFillEdge * kFillEdge;
    std::uint32_t size = edge - start;
    return size < file.cacheSize ? static_cast<std::uint16_t>(size) : file.cacheSize;
}

// Bytes of the cache from `at` on, 0 when it holds none there.
std::uint16_t HeldFrom(const ByteFile& file, std::uint32_t at)
{
    if (at < file.cacheStart || at - file.cacheStart >= file.cached) return 0;
    return static_cast<std::uint16_t>(file.cached - (at - file.cacheStart));
}

std::uint16_t CachedRead(ByteFile& file, std::uint8_t* to, std::uint16_t count)
{
    std::uint16_t held = HeldFrom(file, file.position);
    bool refilled = false;
    // Past what a fill that met the end of the file holds, there is nothing.
    bool pastEnd = file.cacheToEnd && file.position >= file.cacheStart;
    if (held < count && !pastEnd) {
        // Whatever the cache holds now, a fill from here (or from the start)
        // holds more of this read, unless the file ends first.
        std::uint32_t start = file.position < file.cacheSize ? 0 : file.position;
        Refill(file, start, FillSize(file, start, count));
        refilled = true;
        held = HeldFrom(file, file.position);
    }
    std::uint16_t take = held < count ? held : count;
    const std::uint8_t* from = file.cache + (file.position - file.cacheStart);
    for (std::uint16_t i = 0; i < take; ++i) to[i] = from[i];
    file.position += take;
    // A read larger than the cache goes on straight into the caller's buffer.
    if (take < count && refilled && !file.cacheToEnd) {
        std::uint16_t got =
            ReadAtOrFail(file, file.position, to + take, static_cast<std::uint16_t>(count - take));
        file.position += got;
        take = static_cast<std::uint16_t>(take + got);
    }
    return take;
}

}  // namespace

void AssignFile(ByteFile& file, const ShortText& name)
{
    file.name = name;
    file.named = true;
    file.open = false;
    file.handle = 0;
    file.cached = 0;
    file.cacheToEnd = false;
}

void UseReadCache(ByteFile& file, std::uint8_t* buffer, std::uint16_t size)
{
    file.cache = buffer;
    file.cacheSize = size;
    file.cached = 0;
    file.cacheToEnd = false;
}

void ResetFile(ByteFile& file)
{
    if (!file.named) RunError(kErrNotAssigned, IoOp::Open);
    if (file.open) CloseFile(file);
    CheckIo(dos::Open(file.name, FileMode, file.handle), IoOp::Open);
    Opened(file);
}

std::uint16_t TryResetFile(ByteFile& file)
{
    if (!file.named) RunError(kErrNotAssigned, IoOp::Open);
    if (file.open) CloseFile(file);
    if (std::uint16_t error = dos::Open(file.name, FileMode, file.handle)) return error;
    Opened(file);
    return 0;
}

void RewriteFile(ByteFile& file)
{
    if (!file.named) RunError(kErrNotAssigned, IoOp::Create);
    if (file.open) CloseFile(file);
    CheckIo(dos::Create(file.name, file.handle), IoOp::Create);
    Opened(file);
}

std::uint16_t CreateNewFile(ByteFile& file)
{
    if (!file.named) RunError(kErrNotAssigned, IoOp::Create);
    if (file.open) CloseFile(file);
    std::uint16_t error = dos::CreateNew(file.name, file.handle);
    if (error == dos::kErrFileExists) return error;
    CheckIo(error, IoOp::Create);
    Opened(file);
    return 0;
}

std::uint16_t ReadBlock(ByteFile& file, void* buffer, std::uint16_t count)
{
    RequireOpen(file, IoOp::Read);
    if (file.cache != nullptr) return CachedRead(file, static_cast<std::uint8_t*>(buffer), count);
    std::uint16_t got = 0;
    CheckIo(dos::Read(file.handle, buffer, count, got), IoOp::Read);
    return got;
}

void WriteBlock(ByteFile& file, const void* buffer, std::uint16_t count)
{
    RequireOpen(file, IoOp::Write);
    if (file.cache != nullptr) {
        std::uint32_t reached = 0;
        CheckIo(dos::Seek(file.handle, file.position, dos::kSeekStart, reached), IoOp::Seek);
        // What the cache held of these bytes is old now.
        if (file.position < file.cacheStart + file.cached &&
            file.position + count > file.cacheStart)
            file.cached = 0;
        file.cacheToEnd = false;  // the file may be longer now
    }
    WriteAllOrFail(file.handle, buffer, count, IoOp::Write);
    file.position += count;
}

void SeekFile(ByteFile& file, std::uint32_t position)
{
    RequireOpen(file, IoOp::Seek);
    if (file.cache != nullptr) {
        file.position = position;  // a DOS call only when a read or write needs it
        return;
    }
    std::uint32_t reached = 0;
    CheckIo(dos::Seek(file.handle, position, dos::kSeekStart, reached), IoOp::Seek);
}

std::uint32_t FileSizeOf(ByteFile& file)
{
    RequireOpen(file, IoOp::Size);
    std::uint32_t here = 0;
    std::uint32_t size = 0;
    std::uint32_t back = 0;
    if (file.cache != nullptr) {
        // The position is the run time's own: the end alone is asked for.
        CheckIo(dos::Seek(file.handle, 0, dos::kSeekEnd, size), IoOp::Size);
        return size;
    }
    CheckIo(dos::Seek(file.handle, 0, dos::kSeekCurrent, here), IoOp::Size);
    CheckIo(dos::Seek(file.handle, 0, dos::kSeekEnd, size), IoOp::Size);
    CheckIo(dos::Seek(file.handle, here, dos::kSeekStart, back), IoOp::Size);
    return size;
}

void CloseFile(ByteFile& file)
{
    RequireOpen(file, IoOp::Close);
    file.open = false;
    CheckIo(dos::Close(file.handle), IoOp::Close);
}

dos::DateTime FileDateTimeOf(ByteFile& file)
{
    RequireOpen(file, IoOp::FileDate);
    dos::DateTime stamp{};
    CheckIo(dos::GetFileDateTime(file.handle, stamp), IoOp::FileDate);
    return stamp;
}

dos::FileIdentity IdentityOfFile(ByteFile& file)
{
    RequireOpen(file, IoOp::Size);
    dos::FileIdentity identity{};
    CheckIo(dos::IdentityOf(file.handle, identity), IoOp::Size);
    return identity;
}

void EraseIfStillSame(const ShortText& name, const dos::FileIdentity& identity)
{
    CheckIo(dos::EraseIfSame(name, identity), IoOp::Erase);
}

void SetFileDateTime(ByteFile& file, const dos::DateTime& stamp)
{
    RequireOpen(file, IoOp::FileDate);
    CheckIo(dos::SetFileDateTime(file.handle, stamp), IoOp::FileDate);
}

bool IsDevice(ByteFile& file)
{
    RequireOpen(file, IoOp::Open);
    std::uint16_t info = 0;
    // Part of the opening: a failure is reported as the open's.
    CheckIo(dos::DeviceInfo(file.handle, info), IoOp::Open);
    return (info & dos::kDeviceBit) != 0;
}

void RenameFile(ByteFile& file, const ShortText& newName)
{
    if (!file.named) RunError(kErrNotAssigned, IoOp::Rename);
    CheckIo(dos::Rename(file.name, newName), IoOp::Rename);
    file.name = newName;
}

void EraseFile(ByteFile& file)
{
    if (!file.named) RunError(kErrNotAssigned, IoOp::Erase);
    CheckIo(dos::Erase(file.name), IoOp::Erase);
}
