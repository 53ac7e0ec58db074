#include "symbol_store.h"

#include "byte_order.h"
#include "dos_services.h"
#include "far_move.h"
#include "heap.h"

namespace {

// Three bytes a symbol: a match's length - 3 and its p; a literal's byte
// and the p no match has (distances stay below 64 KB).
constexpr unsigned kSymbolBytes = 3;
constexpr std::uint16_t kLiteralMark = 0xFFFF;
constexpr unsigned kBatch = 128;  // symbols moved per far copy

bool reserved;
dos::Linear store;
std::uint32_t storeBytes;
std::uint32_t count;   // in far memory
std::uint8_t staged[kBatch * kSymbolBytes];
unsigned stagedCount;
std::uint8_t readBuffer[kBatch * kSymbolBytes];

dos::Linear SymbolAt(std::uint32_t index) { return store + index * kSymbolBytes; }

}  // namespace

bool ReserveSymbolStore(std::uint32_t size)
{
    ReleaseSymbolStore();
    storeBytes = (size < kStoreCapacity ? size : kStoreCapacity) * kSymbolBytes;
    reserved = TakeHeapBlock(storeBytes, store);
    return reserved;
}

void ReleaseSymbolStore()
{
    if (reserved) GiveHeapBlock(store, storeBytes);
    reserved = false;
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
    at[0] = static_cast<std::uint8_t>(c < 256 ? c : c - 256);
    Put16(at + 1, c < 256 ? kLiteralMark : static_cast<std::uint16_t>(p));
    if (++stagedCount == kBatch) StoreFlush();
}

void DropFront(std::uint32_t first)
{
    StoreFlush();
    std::uint32_t keep = count - first;
    FarMoveDown(SymbolAt(first), store, keep * kSymbolBytes);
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
    std::uint16_t p = Get16(at + 1);
    symbol.c = static_cast<std::uint16_t>(p == kLiteralMark ? at[0] : 256 + at[0]);
    symbol.p = p == kLiteralMark ? 0 : p;
    ++reader.at;
    return true;
}
