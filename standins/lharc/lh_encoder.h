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

// Takes the far memory for packing `size` bytes (not 0) in `method`, sized
// by the input; `narrow` takes less for an input wider than the method's
// window (see ReserveMatchFinder), and packs it a little worse. False when
// the heap cannot give it; nothing is then held.
bool ReserveLhEncoder(const LhMethod& method, std::uint32_t size, bool narrow);
// Gives it back, so that the heap closes up again.
void ReleaseLhEncoder();

// Packs at most `size` bytes (as reserved for) of the input from its
// current position into the output at its current position, or only counts
// them when `output` is null. Gives up (false) as soon as the packed data
// would reach `limit` bytes; fewer than `limit` bytes have then been
// written. Reports its progress to ShowProgress (lharc_state.h) stretch by
// stretch.
bool PackLh(ByteFile& input, std::uint32_t size, const LhMethod& method, ByteFile* output,
            std::uint32_t limit, LhOutcome& outcome);
