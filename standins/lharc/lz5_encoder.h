// The -lz5- method: LZSS over a 4 KB window, matches of 3 to 18 bytes.
#pragma once
#include <cstdint>

#include "runtime.h"

struct Lz5Outcome {
    std::uint32_t original;  // bytes read from the input
    std::uint32_t packed;    // bytes of packed data
    std::uint16_t crc;       // CRC-16 of the bytes read
};

// Packs the input from its current position to its end into the output at
// its current position. Gives up (false) as soon as the packed data would
// reach `limit` bytes; fewer than `limit` bytes have then been written, so
// that stored data written over them leaves nothing behind.
bool PackLz5(ByteFile& input, ByteFile& output, std::uint32_t limit, Lz5Outcome& outcome);
