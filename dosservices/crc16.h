// The CRC-16 that LZH members carry: reflected polynomial A001h, initial
// value 0, no final xor.
#pragma once
#include <cstdint>

std::uint16_t Crc16Update(std::uint16_t crc, const std::uint8_t* bytes, unsigned count);
// The same, two bytes a step through a second table of 512 bytes: for the
// decoder, whose output it follows byte for byte.
std::uint16_t Crc16UpdatePairs(std::uint16_t crc, const std::uint8_t* bytes, unsigned count);
