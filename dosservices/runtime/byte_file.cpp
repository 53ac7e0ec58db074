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

}  // namespace

void AssignFile(ByteFile& file, const ShortText& name)
{
    file.name = name;
    file.named = true;
    file.open = false;
    file.handle = 0;
}

void ResetFile(ByteFile& file)
{
    if (!file.named) RunError(kErrNotAssigned, IoOp::Open);
    if (file.open) CloseFile(file);
    CheckIo(dos::Open(file.name, FileMode, file.handle), IoOp::Open);
    file.open = true;
}

void RewriteFile(ByteFile& file)
{
    if (!file.named) RunError(kErrNotAssigned, IoOp::Create);
    if (file.open) CloseFile(file);
    CheckIo(dos::Create(file.name, file.handle), IoOp::Create);
    file.open = true;
}

std::uint16_t ReadBlock(ByteFile& file, void* buffer, std::uint16_t count)
{
    RequireOpen(file, IoOp::Read);
    std::uint16_t got = 0;
    CheckIo(dos::Read(file.handle, buffer, count, got), IoOp::Read);
    return got;
}

void WriteBlock(ByteFile& file, const void* buffer, std::uint16_t count)
{
    RequireOpen(file, IoOp::Write);
    WriteAllOrFail(file.handle, buffer, count, IoOp::Write);
}

void SeekFile(ByteFile& file, std::uint32_t position)
{
    RequireOpen(file, IoOp::Seek);
    std::uint32_t reached = 0;
    CheckIo(dos::Seek(file.handle, position, dos::kSeekStart, reached), IoOp::Seek);
}

std::uint32_t FileSizeOf(ByteFile& file)
{
    RequireOpen(file, IoOp::Size);
    std::uint32_t here = 0;
    std::uint32_t size = 0;
    std::uint32_t back = 0;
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
