#include "bit_writer.h"
#include "encoder_state.h"

namespace {

void Flush()
{
    if (Encoder.bits.flushed + Encoder.bits.used >= Encoder.bits.limit) Encoder.bits.over = true;
    if (!Encoder.bits.over && Encoder.bits.target != nullptr && Encoder.bits.used != 0)
        WriteBlock(*Encoder.bits.target, Encoder.bits.buffer,
                   static_cast<std::uint16_t>(Encoder.bits.used));
    Encoder.bits.flushed += Encoder.bits.used;
    Encoder.bits.used = 0;
}

void PutByte(std::uint8_t value)
{
    Encoder.bits.buffer[Encoder.bits.used++] = value;
    if (Encoder.bits.used == BitStream::kBufferSize) Flush();
}

}  // namespace

void BitsStart(ByteFile* file, std::uint32_t byteLimit)
{
    Encoder.bits.target = file;
    Encoder.bits.limit = byteLimit;
    Encoder.bits.used = 0;
    Encoder.bits.flushed = 0;
    Encoder.bits.pending = 0;
    Encoder.bits.pendingCount = 0;
    Encoder.bits.over = false;
}

void PutBits(unsigned count, unsigned value)
{
    // At most 7 bits wait here, so 16 more fit. The mask lets WriteSymbol pass the whole of p.
    Encoder.bits.pending = (Encoder.bits.pending << count) | (value & ((1u << count) - 1));
    Encoder.bits.pendingCount += count;
    while (Encoder.bits.pendingCount >= 8) {
        Encoder.bits.pendingCount -= 8;
        PutByte(static_cast<std::uint8_t>(Encoder.bits.pending >> Encoder.bits.pendingCount));
    }
    Encoder.bits.pending &= (1u << Encoder.bits.pendingCount) - 1;
}

bool BitsOver()
{
    return Encoder.bits.over || Encoder.bits.flushed + Encoder.bits.used >= Encoder.bits.limit;
}

std::uint32_t BitsFinish()
{
    if (Encoder.bits.pendingCount != 0) PutBits(8 - Encoder.bits.pendingCount, 0);
    Flush();
    return Encoder.bits.flushed;
}
