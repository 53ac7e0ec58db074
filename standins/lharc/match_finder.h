// The input of one member in far memory, the window behind the position
// being coded and what lies ahead, and hash chains over it. Positions count
// from the member's first byte.
#pragma once
#include <cstdint>

#include "runtime.h"

constexpr unsigned kLoadAhead = 1536 + 2;  // a stretch and the two bytes its hashes need

struct Match {
    std::uint16_t length;
    std::uint16_t distance;
};
constexpr unsigned kMaxMatches = 6;

// Takes the far memory for an input of `size` bytes matched at most
// `maxDistance` back (one less than a power of two): the text no larger
// than the input, the chains no longer. With `narrow` the chains span only
// that window, not 64 KB: far less memory for an input larger than the
// window, at the price of walks that end where an entry was reused. False
// when the heap cannot give it; nothing is then held.
bool ReserveMatchFinder(std::uint32_t maxDistance, std::uint32_t size, bool narrow);
// Gives the memory back, last taken first, so that the heap closes up.
void ReleaseMatchFinder();
// Starts on the file at its current position, reading at most `size` bytes
// (the size reserved for).
void StartInput(ByteFile& input, std::uint32_t size);
// Makes the bytes [from - maxDistance, upTo) present as far as the input
// reaches (upTo - from at most kLoadAhead); gives the end of what was read.
std::uint32_t LoadInput(std::uint32_t from, std::uint32_t upTo);
std::uint16_t InputCrc();
void GetInput(std::uint32_t at, std::uint8_t* to, unsigned count);

// Enters the positions [from, to) into the chains and renews the search
// budget of a stretch; `bytes` holds the input from `from` on, with two more
// bytes where the input has them, and `end` is the end of the input read.
void InsertPositions(std::uint32_t from, std::uint32_t to, const std::uint8_t* bytes,
                     std::uint32_t end);
// Renews the search budget of the stretch [from, to) alone, for a second
// search over the same positions.
void RenewSearch(std::uint32_t from, std::uint32_t to);
// Matches at `at` (entered) of at least 3 and at most `limit` bytes, at most
// `maxDistance` back: for each length the nearest of the candidates tried,
// by rising length (and distance). `ahead` holds the input from `at` on.
unsigned FindMatches(std::uint32_t at, unsigned limit, std::uint32_t maxDistance,
                     const std::uint8_t* ahead, Match* out);
