#include "symbol_store.h"

#include "dos_services.h"
#include "heap.h"

namespace {

constexpr unsigned kSymbolBytes = 4;
constexpr unsigned kBatch = 128;  // symbols moved per far copy

bool reserved;
dos::Linear store;
std::uint32_t count;   // in far memory
std::uint8_t staged[kBatch * kSymbolBytes];
unsigned stagedCount;
std::uint8_t readBuffer[kBatch * kSymbolBytes];

dos::Linear SymbolAt(std::uint32_t index) { return store + index * kSymbolBytes; }

}  // namespace

bool ReserveSymbolStore()
{
    if (!reserved) reserved = TakeHeapBlock(kStoreCapacity * kSymbolBytes, store);
    return reserved;
}

void ClearStore()
{
    count = 0;
    stagedCount = 0;
}

std::uint32_t StoredCount() { return count + stagedCount; }

void StoreFlush()
{
    if (stagedCount == 0) return;
    dos::FarPut(staged, SymbolAt(count), static_cast<std::uint16_t>(stagedCount * kSymbolBytes));
    count += stagedCount;
    stagedCount = 0;
}

void StoreSymbol(unsigned c, unsigned p)
{
    std::uint8_t* at = staged + stagedCount * kSymbolBytes;
    at[0] = static_cast<std::uint8_t>(c & 0xFF);
    at[1] = static_cast<std::uint8_t>(c >> 8);
    at[2] = static_cast<std::uint8_t>(p & 0xFF);
    at[3] = static_cast<std::uint8_t>(p >> 8);
    if (++stagedCount == kBatch) StoreFlush();
}

void DropFront(std::uint32_t first)
{
    StoreFlush();
    std::uint32_t keep = count - first;
    // Pieces no longer than the distance moved, so that none overlaps.
    std::uint32_t piece = first * kSymbolBytes;
    if (piece > 0x8000) piece = 0x8000;
    std::uint32_t bytes = keep * kSymbolBytes;
    for (std::uint32_t done = 0; done < bytes;) {
        std::uint32_t part = bytes - done < piece ? bytes - done : piece;
        dos::FarCopy(SymbolAt(first) + done, store + done, static_cast<std::uint16_t>(part));
        done += part;
    }
    count = keep;
}

void StartReading(StoreReader& reader, std::uint32_t from, std::uint32_t to)
{
    reader.next = from;
    reader.end = to;
    reader.at = 0;
    reader.have = 0;
}

bool ReadSymbol(StoreReader& reader, Symbol& symbol)
{
    if (reader.at == reader.have) {
        if (reader.next >= reader.end) return false;
        std::uint32_t left = reader.end - reader.next;
        reader.have = left < kBatch ? static_cast<unsigned>(left) : kBatch;
        dos::FarGet(SymbolAt(reader.next), readBuffer, static_cast<std::uint16_t>(reader.have * kSymbolBytes));
        reader.next += reader.have;
        reader.at = 0;
    }
    const std::uint8_t* at = readBuffer + reader.at * kSymbolBytes;
    symbol.c = static_cast<std::uint16_t>(at[0] | at[1] << 8);
    symbol.p = static_cast<std::uint16_t>(at[2] | at[3] << 8);
    ++reader.at;
    return true;
}
