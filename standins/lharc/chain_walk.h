// The step of the match finder's walk along a hash chain that runs for
// nearly every candidate: from the candidate at hand, along the links, to
// the first one whose two bytes at the probe equal the word wanted. Two
// forms, one contract: chain_walk.cpp in portable C++ over the far-memory
// services (the host), chain_walk_dos.S in 16-bit assembly with the
// window's segment loaded once a step (DOS). The DOS archiver's bytes are
// held to the host's by the tests, so the two stay one walk.
#pragma once
#include <cstdint>

#include "dos_services.h"

extern "C" {

// The walk's state, in one place for both forms; FindMatches sets it, the
// step reads and advances it.
struct ChainWalk {
    dos::Linear probe;           // where a candidate's word is read at distance 0
    dos::Linear chain;           // the chain's first entry
    std::uint16_t position;      // the position matched, modulo 64 KB
    std::uint16_t candidate;     // the candidate to try next, modulo 64 KB
    std::uint16_t lastDistance;  // of the candidate tried last (0 before the first)
    std::uint16_t reach;         // the largest distance allowed
    std::uint16_t want;          // the word at probe (of `position`)
    std::uint16_t mask;          // a candidate's chain slot: candidate & mask
    std::uint16_t tried;         // candidates tried so far, this one included
    std::uint16_t budget;        // the walk ends when `tried` reaches it on a miss
};
static_assert(sizeof(ChainWalk) == 24, "chain_walk_dos.S reads the fields by offset");

extern ChainWalk lharc_walk;

// Tries `lharc_walk.candidate` and those its links lead to, in turn: for
// each, its distance (position - candidate, modulo 64 KB) must rise above
// lastDistance and stay within reach, or the walk ends; it becomes
// lastDistance and counts in `tried`. True at the first candidate whose word
// at probe - distance equals `want` (candidate names it); false when the
// walk ends, or when a candidate that misses brings `tried` to `budget`.
bool lharc_step_chain();
}
