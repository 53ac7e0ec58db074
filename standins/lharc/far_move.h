// Moves far memory down within one area, the window or the symbol store.
#pragma once
#include <cstdint>

#include "dos_services.h"

// Moves `count` bytes from `from` down to `to` (below it), in pieces no
// longer than the distance, so that no piece overlaps its own target.
inline void FarMoveDown(dos::Linear from, dos::Linear to, std::uint32_t count)
{
    std::uint32_t piece = from - to;
    if (piece > 0x8000) piece = 0x8000;
    for (std::uint32_t done = 0; piece != 0 && done < count;) {
        std::uint32_t part = count - done < piece ? count - done : piece;
        dos::FarCopy(from + done, to + done, static_cast<std::uint16_t>(part));
        done += part;
    }
}
