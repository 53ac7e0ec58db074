/*
 * Hands out far memory between the program's end and the memory top. Blocks come from a heap top
 * that grows upward, while records of freed blocks, each a start and an end address, grow downward
 * from the memory top. Taking a block searches those records before raising the heap top; giving
 * one back lowers the top or adds a record. The public calls that use this state set it up on
 * first need.
 */
#include "heap.h"

namespace {

bool ready;
dos::Linear heapTop;
// An offset from the list segment, 64 KB below the memory top. The first record wraps it from 0 to
// 10000h less one record (FFF8h for 8 bytes), and dropping the last wraps it back to 0.
std::uint16_t freeListOffset;  // 0: no record

constexpr std::uint16_t kListSegmentSpan = 4096;  // paragraphs below the memory top

std::uint16_t ReadWord(dos::Linear address)
{
    return static_cast<std::uint16_t>(dos::FarRead(address) | dos::FarRead(address + 1) << 8);
}

std::uint32_t ReadLong(dos::Linear address)
{
    return static_cast<std::uint32_t>(ReadWord(address)) |
           static_cast<std::uint32_t>(ReadWord(address + 2)) << 16;
}

void WriteLong(dos::Linear address, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        dos::FarWrite(address + static_cast<dos::Linear>(i), static_cast<std::uint8_t>(value >> (8 * i)));
}

void Ready()
{
    if (!ready) ResetHeap();
}

dos::Linear ListBase() { return static_cast<dos::Linear>(FreeListSegment()) * 16; }

dos::Linear MemoryTop() { return static_cast<dos::Linear>(MemoryTopSegment()) * 16; }

// The byte address of the lowest record, or the memory top when there is none.
dos::Linear LowestRecord() { return freeListOffset == 0 ? MemoryTop() : ListBase() + freeListOffset; }

dos::Linear RecordAddress(unsigned index) { return LowestRecord() + index * kFreeRecordSize; }

unsigned RecordCount()
{
    return static_cast<unsigned>((MemoryTop() - LowestRecord()) / kFreeRecordSize);
}

// Removes record `index` by moving the lowest record into its place.
void DropRecord(unsigned index)
{
    dos::Linear lowest = LowestRecord();
    dos::Linear at = RecordAddress(index);
    // Two different records lie whole records apart, so the ranges never overlap, as FarCopy
    // requires.
    if (at != lowest) dos::FarCopy(lowest, at, kFreeRecordSize);
    freeListOffset = static_cast<std::uint16_t>(freeListOffset + kFreeRecordSize);
}

std::uint32_t RoundUp(std::uint32_t size)
{
    return (size + kFreeRecordSize - 1) / kFreeRecordSize * kFreeRecordSize;
}

}  // namespace

void ResetHeap()
{
    ready = true;
    heapTop = dos::HeapBottom();
    freeListOffset = 0;
}

dos::Linear HeapTop()
{
    Ready();
    return heapTop;
}

std::uint16_t MemoryTopSegment()
{
    // Read afresh on each call: if this word changes, the list's base moves but its records do
    // not.
    return ReadWord(static_cast<dos::Linear>(dos::ProgramSegment()) * 16 + 2);
}

std::uint16_t FreeListSegment()
{
    return static_cast<std::uint16_t>(MemoryTopSegment() - kListSegmentSpan);
}

std::uint16_t FreeListOffset()
{
    Ready();
    return freeListOffset;
}

std::uint32_t LargestFreeBlock()
{
    Ready();
    dos::Linear limit = LowestRecord();
    std::uint32_t largest = limit > heapTop ? limit - heapTop : 0;
    for (unsigned i = 0; i < RecordCount(); ++i) {
        dos::Linear at = RecordAddress(i);
        std::uint32_t size = ReadLong(at + 4) - ReadLong(at);
        if (size > largest) largest = size;
    }
    return largest;
}

// First fit, from the lowest record up. A larger free block gives its low end and its record keeps
// the rest; an exact fit drops the record.
bool TakeHeapBlock(std::uint32_t size, dos::Linear& block)
{
    Ready();
    size = RoundUp(size);
    for (unsigned i = 0; i < RecordCount(); ++i) {
        dos::Linear at = RecordAddress(i);
        std::uint32_t start = ReadLong(at);
        std::uint32_t end = ReadLong(at + 4);
        if (end - start < size) continue;
        block = start;
        if (end - start == size)
            DropRecord(i);
        else
            WriteLong(at, start + size);
        return true;
    }
    // The first test keeps the unsigned subtraction from wrapping.
    if (LowestRecord() < heapTop || LowestRecord() - heapTop < size) return false;
    block = heapTop;
    heapTop += size;
    return true;
}

// The size must be the one asked for when taking the block: both calls round it alike.
void GiveHeapBlock(dos::Linear block, std::uint32_t size)
{
    Ready();
    size = RoundUp(size);
    if (block + size == heapTop) {
        heapTop = block;
        // Records that now end at the heap top fold back into it.
        for (bool merged = true; merged;) {
            merged = false;
            for (unsigned i = 0; i < RecordCount(); ++i) {
                dos::Linear at = RecordAddress(i);
                if (ReadLong(at + 4) == heapTop) {
                    heapTop = ReadLong(at);
                    DropRecord(i);
                    merged = true;
                    // DropRecord has put another record at this index and changed the count, so
                    // the scan starts over.
                    break;
                }
            }
        }
        return;
    }
    // A new record below the lowest one; without room for it the block is
    // simply lost to the heap.
    if (LowestRecord() - heapTop < kFreeRecordSize) return;
    freeListOffset = static_cast<std::uint16_t>(freeListOffset - kFreeRecordSize);
    dos::Linear at = LowestRecord();
    WriteLong(at, block);
    WriteLong(at + 4, block + size);
}
