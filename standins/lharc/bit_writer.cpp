#include "bit_writer.h"

namespace {

constexpr unsigned kBufferSize = 512;

std::uint8_t buffer[kBufferSize];
unsigned used;
ByteFile* target;
std::uint32_t limit;
std::uint32_t flushed;  // bytes counted out of the buffer
std::uint32_t pending;  // bits not yet a whole byte, highest first
unsigned pendingCount;
bool over;

void Flush()
{
    if (flushed + used >= limit) over = true;
    if (!over && target != nullptr && used != 0)
        WriteBlock(*target, buffer, static_cast<std::uint16_t>(used));
    flushed += used;
    used = 0;
}

void PutByte(std::uint8_t value)
{
    buffer[used++] = value;
    if (used == kBufferSize) Flush();
}

}  // namespace

void BitsStart(ByteFile* file, std::uint32_t byteLimit)
{
    target = file;
    limit = byteLimit;
    used = 0;
    flushed = 0;
    pending = 0;
    pendingCount = 0;
    over = false;
}

void PutBits(unsigned count, unsigned value)
{
    pending = (pending << count) | (value & ((1u << count) - 1));
    pendingCount += count;
    while (pendingCount >= 8) {
        pendingCount -= 8;
        PutByte(static_cast<std::uint8_t>(pending >> pendingCount));
    }
    pending &= (1u << pendingCount) - 1;
}

bool BitsOver() { return over || flushed + used >= limit; }

std::uint32_t BitsFinish()
{
    if (pendingCount != 0) PutBits(8 - pendingCount, 0);
    Flush();
    return flushed;
}
