#include "crc16.h"

namespace {

struct CrcTable {
    std::uint16_t entry[256];
};

// Built by the compiler: constant data, no start-up code.
constexpr CrcTable MakeCrcTable()
{
    CrcTable table{};
    for (unsigned value = 0; value < 256; ++value) {
        unsigned crc = value;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001u : crc >> 1;
        table.entry[value] = static_cast<std::uint16_t>(crc);
    }
    return table;
}

constexpr CrcTable kCrcTable = MakeCrcTable();

}  // namespace

[[gnu::always_inline]] inline unsigned CrcStep(unsigned crc, std::uint8_t byte)
{
    return (crc >> 8) ^ kCrcTable.entry[(crc ^ byte) & 0xFF];
}

// Two bytes a round: on DOS the loop's own steps cost as much as a byte's.
std::uint16_t Crc16Update(std::uint16_t crc, const std::uint8_t* bytes, unsigned count)
{
    unsigned value = crc;
    const std::uint8_t* end = bytes + count;
    if ((count & 1) != 0) value = CrcStep(value, *bytes++);
    while (bytes != end) {
        value = CrcStep(value, bytes[0]);
        value = CrcStep(value, bytes[1]);
        bytes += 2;
    }
    return static_cast<std::uint16_t>(value);
}
