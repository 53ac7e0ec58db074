// The program's heap above its code, data and stack: blocks in use are taken
// upward from the heap bottom; records of freed blocks below the heap top
// sit at the very top of the program's memory and grow downward from the
// memory top. The list is addressed by a segment 4096 paragraphs below the
// memory top and an offset counting down from the end of that segment;
// offset 0 means an empty list.
#pragma once
#include <cstdint>

#include "dos_services.h"

// Each free record: 4 bytes start, 4 bytes end (linear, little-endian).
constexpr std::uint16_t kFreeRecordSize = 8;

dos::Linear HeapTop();  // just above the highest block in use
std::uint16_t FreeListSegment();
std::uint16_t FreeListOffset();
std::uint16_t MemoryTopSegment();  // word 2 of the program segment prefix
dos::Linear MemoryTop();           // the same as an address: where the heap ends
// The lowest record rounded down to a paragraph, or the memory top when the
// list is empty: the list occupies the bytes from here to the memory top.
dos::Linear FreeListStart();
// The largest single block that a request can get.
std::uint32_t LargestFreeBlock();
// Takes `size` bytes (rounded up to whole records); false when no block is large enough.
bool TakeHeapBlock(std::uint32_t size, dos::Linear& block);
void GiveHeapBlock(dos::Linear block, std::uint32_t size);
// Starts the heap afresh over the platform's memory (done on first use).
void ResetHeap();
