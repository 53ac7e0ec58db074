// Little-endian fields in the program's far memory (the PSP, memory control
// blocks, the heap's free list), read and written through the platform's
// byte access.
#pragma once
#include <cstdint>

#include "byte_order.h"
#include "dos_services.h"

inline std::uint16_t FarGet16(dos::Linear at)
{
    std::uint8_t bytes[2] = {dos::FarRead(at), dos::FarRead(at + 1)};
    return Get16(bytes);
}

inline std::uint32_t FarGet32(dos::Linear at)
{
    return static_cast<std::uint32_t>(FarGet16(at)) | static_cast<std::uint32_t>(FarGet16(at + 2))
                                                          << 16;
}

inline void FarPut32(dos::Linear at, std::uint32_t value)
{
    std::uint8_t bytes[4];
    Put32(bytes, value);
    for (unsigned i = 0; i < 4; ++i) dos::FarWrite(at + i, bytes[i]);
}
