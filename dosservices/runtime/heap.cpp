/*
 * Takes blocks upward from the heap bottom while an array of free records grows down from the
 * memory top. A request searches the records first and then raises the heap top; a returned block
 * lowers it again or becomes a record. The heap top and the list offset carry the state, set up on
 * first use.
 */
#include "heap.h"

#include "far_fields.h"

namespace {

bool ready;
dos::Linear heapTop;
std::uint16_t freeListOffset;  // 0: no record

// 4096 paragraphs are 65536 bytes, so a 16-bit offset wraps to 0 exactly at the memory top.
constexpr std::uint16_t kListSegmentSpan = 4096;  // paragraphs below the memory top

void Ready()
{
    if (!ready) ResetHeap();
}

dos::Linear ListBase() { return static_cast<dos::Linear>(FreeListSegment()) * dos::kParagraph; }

// The byte address of the lowest record, or the memory top when there is none.
dos::Linear LowestRecord()
{
    return freeListOffset == 0 ? MemoryTop() : ListBase() + freeListOffset;
}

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
    // A drop shifts the indexes of other records, so a scan by index must stop or start over after
    // it.
    if (at != lowest) dos::FarCopy(lowest, at, kFreeRecordSize);
    // 65528 plus 8 wraps to 0, which marks the list empty once its last record goes.
    freeListOffset = static_cast<std::uint16_t>(freeListOffset + kFreeRecordSize);
}

// Taking and giving round alike, so a returned block ends where it did when taken: 13 becomes 16
// both times.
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
    return FarGet16(static_cast<dos::Linear>(dos::ProgramSegment()) * dos::kParagraph +
                    dos::kPspMemoryTop);
}

dos::Linear MemoryTop() { return static_cast<dos::Linear>(MemoryTopSegment()) * dos::kParagraph; }

dos::Linear FreeListStart()
{
    Ready();
    if (freeListOffset == 0) return MemoryTop();
    return (static_cast<dos::Linear>(FreeListSegment()) + freeListOffset / dos::kParagraph) *
           dos::kParagraph;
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
        std::uint32_t size = FarGet32(at + 4) - FarGet32(at);
        if (size > largest) largest = size;
    }
    return largest;
}

// First fit, cut from the start of the free range: with a record 1000 to 1040, a request for 13
// gets 1000 and leaves 1016 to 1040, and a request for 40 uses the record up.
bool TakeHeapBlock(std::uint32_t size, dos::Linear& block)
{
    Ready();
    size = RoundUp(size);
    for (unsigned i = 0; i < RecordCount(); ++i) {
        dos::Linear at = RecordAddress(i);
        std::uint32_t start = FarGet32(at);
        std::uint32_t end = FarGet32(at + 4);
        if (end - start < size) continue;
        block = start;
        if (end - start == size)
            DropRecord(i);
        else
            FarPut32(at, start + size);
        return true;
    }
    if (LowestRecord() < heapTop || LowestRecord() - heapTop < size) return false;
    block = heapTop;
    heapTop += size;
    return true;
}

void GiveHeapBlock(dos::Linear block, std::uint32_t size)
{
    Ready();
    size = RoundUp(size);
    // With the heap top at 5000, giving back 4000 to 5000 lowers it to 4000, and a record 3000 to
    // 4000 then lowers it to 3000.
    if (block + size == heapTop) {
        heapTop = block;
        // Records that now end at the heap top fold back into it.
        for (bool merged = true; merged;) {
            merged = false;
            for (unsigned i = 0; i < RecordCount(); ++i) {
                dos::Linear at = RecordAddress(i);
                if (FarGet32(at + 4) == heapTop) {
                    heapTop = FarGet32(at);
                    DropRecord(i);
                    merged = true;
                    break;
                }
            }
        }
        return;
    }
    // A new record below the lowest one; without room for it the block is
    // simply lost to the heap.
    if (LowestRecord() - heapTop < kFreeRecordSize) return;
    // From an empty list, 0 minus 8 wraps to 65528, the last 8 bytes below the memory top.
    freeListOffset = static_cast<std::uint16_t>(freeListOffset - kFreeRecordSize);
    dos::Linear at = LowestRecord();
    FarPut32(at, block);
    FarPut32(at + 4, block + size);
}
