#include "crc16.h"

#include "byte_order.h"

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

// The CRC of a byte followed by a zero byte, per byte value, for
// Crc16UpdatePairs: the byte's entry carried past one more byte.
constexpr CrcTable MakePairTable()
{
    CrcTable table{};
    for (unsigned value = 0; value < 256; ++value) {
        unsigned crc = kCrcTable.entry[value];
        table.entry[value] = static_cast<std::uint16_t>((crc >> 8) ^ kCrcTable.entry[crc & 0xFF]);
    }
    return table;
}

constexpr CrcTable kPairTable = MakePairTable();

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

// Two bytes a step through two tables: the CRC is linear, so the step over
// the word x = crc ^ (b0 | b1 << 8) is the pair table's entry of x's low
// byte (the first byte, carried past the second) and the byte table's of
// its high byte.
std::uint16_t Crc16UpdatePairs(std::uint16_t crc, const std::uint8_t* bytes, unsigned count)
{
    unsigned value = crc;
    const std::uint8_t* end = bytes + count;
    if ((count & 1) != 0) value = CrcStep(value, *bytes++);
    for (; bytes != end; bytes += 2) {
        unsigned x = value ^ Get16(bytes);
        value = kPairTable.entry[x & 0xFF] ^ kCrcTable.entry[x >> 8];
    }
    return static_cast<std::uint16_t>(value);
}
