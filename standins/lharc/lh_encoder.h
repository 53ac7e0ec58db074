// Packs one member in -lh5-, -lh6- or -lh7-.
#pragma once
#include <cstdint>

#include "lh_format.h"
#include "runtime.h"

struct LhOutcome {
    std::uint32_t original;  // bytes read from the input
    std::uint32_t packed;    // bytes of packed data
    std::uint16_t crc;       // CRC-16 of the bytes read
};

// False when the far memory the encoder needs cannot be had.
bool ReserveLhEncoder();

// Packs at most `size` bytes of the input from its current position into
// the output at its current position, or only counts them when `output` is
// null. Gives up (false) as soon as the packed data would reach `limit`
// bytes; fewer than `limit` bytes have then been written.
bool PackLh(ByteFile& input, std::uint32_t size, const LhMethod& method, ByteFile* output,
            std::uint32_t limit, LhOutcome& outcome);
