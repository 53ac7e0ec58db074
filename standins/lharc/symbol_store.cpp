#include "symbol_store.h"

#include "byte_order.h"
#include "dos_services.h"
#include "encoder_state.h"
#include "far_move.h"
#include "heap.h"

namespace {

constexpr unsigned kSymbolBytes = SymbolStore::kSymbolBytes;
constexpr unsigned kBatch = SymbolStore::kBatch;
// No match can have this p: a 16-bit distance gives at most 65534.
constexpr std::uint16_t kLiteralMark = 0xFFFF;  // the p of a literal

dos::Linear SymbolAt(std::uint32_t index) { return Encoder.symbols.store + index * kSymbolBytes; }

}  // namespace

// Any earlier block is given back first. The counts are left alone; ClearStore resets them.
bool ReserveSymbolStore(std::uint32_t size)
{
    ReleaseSymbolStore();
    Encoder.symbols.storeBytes = (size < kStoreCapacity ? size : kStoreCapacity) * kSymbolBytes;
    Encoder.symbols.reserved = TakeHeapBlock(Encoder.symbols.storeBytes, Encoder.symbols.store);
    return Encoder.symbols.reserved;
}

void ReleaseSymbolStore()
{
    if (Encoder.symbols.reserved) GiveHeapBlock(Encoder.symbols.store, Encoder.symbols.storeBytes);
    Encoder.symbols.reserved = false;
}

void ClearStore()
{
    Encoder.symbols.count = 0;
    Encoder.symbols.stagedCount = 0;
}

std::uint32_t StoredCount() { return Encoder.symbols.count + Encoder.symbols.stagedCount; }

void StoreFlush()
{
    if (Encoder.symbols.stagedCount == 0) return;
    dos::FarPut(Encoder.symbols.staged, SymbolAt(Encoder.symbols.count),
                static_cast<std::uint16_t>(Encoder.symbols.stagedCount * kSymbolBytes));
    Encoder.symbols.count += Encoder.symbols.stagedCount;
    Encoder.symbols.stagedCount = 0;
}

// A match of 5 at distance 100 (c = 258, p = 99) is stored as the byte 2 and the word 99. For a
// literal the mark replaces p.
void StoreSymbol(unsigned c, unsigned p)
{
    std::uint8_t* at = Encoder.symbols.staged + Encoder.symbols.stagedCount * kSymbolBytes;
    at[0] = static_cast<std::uint8_t>(c < 256 ? c : c - 256);
    Put16(at + 1, c < 256 ? kLiteralMark : static_cast<std::uint16_t>(p));
    if (++Encoder.symbols.stagedCount == kBatch) StoreFlush();
}

// `first` must not exceed the stored count, or `keep` wraps. Symbol indexes taken earlier shift
// down by `first`.
void DropFront(std::uint32_t first)
{
    StoreFlush();
    std::uint32_t keep = Encoder.symbols.count - first;
    FarMoveDown(SymbolAt(first), Encoder.symbols.store, keep * kSymbolBytes);
    Encoder.symbols.count = keep;
}

// Equal `at` and `have` make the first ReadSymbol fetch a batch.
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
        dos::FarGet(SymbolAt(reader.next), Encoder.symbols.readBuffer,
                    static_cast<std::uint16_t>(reader.have * kSymbolBytes));
        reader.next += reader.have;
        reader.at = 0;
    }
    const std::uint8_t* at = Encoder.symbols.readBuffer + reader.at * kSymbolBytes;
    std::uint16_t p = Get16(at + 1);
    symbol.c = static_cast<std::uint16_t>(p == kLiteralMark ? at[0] : 256 + at[0]);
    symbol.p = p == kLiteralMark ? 0 : p;
    ++reader.at;
    return true;
}
