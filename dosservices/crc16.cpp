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

std::uint16_t Crc16Update(std::uint16_t crc, const std::uint8_t* bytes, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrcTable.entry[(crc ^ bytes[i]) & 0xFF]);
    return crc;
}
