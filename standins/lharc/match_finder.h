// The input of one member in far memory, the window behind the position
// being coded and what lies ahead, and hash chains over it. Positions count
// from the member's first byte.
#pragma once
#include <cstdint>

#include "runtime.h"

constexpr std::uint32_t kWindowBytes = 65535;  // the longest distance of any method
constexpr unsigned kLoadAhead = 1536 + 2;      // a stretch and the two bytes its hashes need

struct Match {
    std::uint16_t length;
    std::uint16_t distance;
};
constexpr unsigned kMaxMatches = 6;

// Takes the far memory once; false when the heap cannot give it.
bool ReserveMatchFinder();
// Starts on the file at its current position, reading at most `size` bytes.
void StartInput(ByteFile& input, std::uint32_t size);
// Makes the bytes [from - kWindowBytes, upTo) present as far as the input
// reaches (upTo - from at most kLoadAhead); gives the end of what was read.
std::uint32_t LoadInput(std::uint32_t from, std::uint32_t upTo);
std::uint16_t InputCrc();
void GetInput(std::uint32_t at, std::uint8_t* to, unsigned count);

// Enters the positions [from, to) into the chains and renews the search
// budget of a stretch; `bytes` holds the input from `from` on, with two more
// bytes where the input has them, and `end` is the end of the input read.
void InsertPositions(std::uint32_t from, std::uint32_t to, const std::uint8_t* bytes,
                     std::uint32_t end);
// Matches at `at` (entered) of at least 3 and at most `limit` bytes, at most
// `maxDistance` back: for each length the nearest of the candidates tried,
// by rising length (and distance). `ahead` holds the input from `at` on.
unsigned FindMatches(std::uint32_t at, unsigned limit, std::uint32_t maxDistance,
                     const std::uint8_t* ahead, Match* out);
