// The coded symbols waiting for their blocks, in far memory: each a C code
// (a byte value, or 256 + length - 3) and, for a match, p = distance - 1.
#pragma once
#include <cstdint>

// Blocks are cut within a store's worth, and the parse's code lengths come
// from the symbols in the store: 12K keeps them closer to the text being
// parsed than 16K, and packs a little smaller.
constexpr std::uint32_t kStoreCapacity = 12288;

struct Symbol {
    std::uint16_t c;
    std::uint16_t p;
};

// Far memory for the symbols of an input of `size` bytes (a symbol codes
// one byte at least): a full store, or less for a smaller input. False when
// the heap cannot give it; nothing is then held.
bool ReserveSymbolStore(std::uint32_t size);
void ReleaseSymbolStore();
void ClearStore();
std::uint32_t StoredCount();
void StoreSymbol(unsigned c, unsigned p);
// Ends a run of StoreSymbol calls: what they gave is in far memory.
void StoreFlush();
// Drops the first `count` symbols, moving the rest to the front.
void DropFront(std::uint32_t count);

// Reads the symbols [from, to) in order; one reader at a time.
struct StoreReader {
    std::uint32_t next;
    std::uint32_t end;
    unsigned at;
    unsigned have;
};
void StartReading(StoreReader& reader, std::uint32_t from, std::uint32_t to);
bool ReadSymbol(StoreReader& reader, Symbol& symbol);
