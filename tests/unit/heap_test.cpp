#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "heap.h"
#include "host_control.h"
#include "test_support.h"

namespace {

// One step of a case: take `size` bytes into block `slot`, or give block
// `slot` back (with the size it was taken with).
struct Step {
    bool take;
    int slot;
    std::uint32_t size;
};

Step Take(int slot, std::uint32_t size) { return {true, slot, size}; }
Step Give(int slot, std::uint32_t size) { return {false, slot, size}; }

// The free list fills the end of a 64 KB segment, from its offset up to 0x10000. With 8-byte
// records, offset 0xFFF0 means (0x10000 - 0xFFF0) / 8 = 2 records. An empty list would start at
// 0x10000, which 16 bits hold as 0.
unsigned Records()
{
    std::uint16_t offset = FreeListOffset();
    return offset == 0 ? 0 : (0x10000u - offset) / kFreeRecordSize;
}

}  // namespace

TEST(Heap, TakeAndGiveBack)
{
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::uint32_t heapTop;                // bytes above the heap bottom
        unsigned records;                     // free records left
        std::map<int, std::uint32_t> blocks;  // slot -> bytes above the heap bottom
    };
    const Case cases[] = {
        {"blocks come one after the other from the bottom",
         {Take(0, 16), Take(1, 24), Take(2, 8)},
         48,
         0,
         {{0, 0}, {1, 16}, {2, 40}}},
        {"sizes round up to whole records", {Take(0, 1), Take(1, 13)}, 24, 0, {{0, 0}, {1, 8}}},
        {"a block given back below the top becomes a record",
         {Take(0, 16), Take(1, 16), Give(0, 16)},
         32,
         1,
         {}},
        {"an exact fit takes the record and drops it",
         {Take(0, 16), Take(1, 16), Give(0, 16), Take(2, 16)},
         32,
         0,
         {{2, 0}}},
        {"an exact fit after rounding drops it too",
         {Take(0, 16), Take(1, 16), Give(0, 16), Take(2, 13)},
         32,
         0,
         {{2, 0}}},
        {"a larger record is cut from its start and kept",
         {Take(0, 32), Take(1, 16), Give(0, 32), Take(2, 16)},
         48,
         1,
         {{2, 0}}},
        {"the rest of a cut record is the next exact fit",
         {Take(0, 32), Take(1, 16), Give(0, 32), Take(2, 16), Take(3, 16)},
         48,
         0,
         {{2, 0}, {3, 16}}},
        {"a record too small is passed over for the top",
         {Take(0, 8), Take(1, 16), Give(0, 8), Take(2, 16)},
         40,
         1,
         {{2, 24}}},
        {"the top block given back lowers the top",
         {Take(0, 16), Take(1, 16), Give(1, 16)},
         16,
         0,
         {}},
        {"records below fold back into the top, the last freed first",
         {Take(0, 16), Take(1, 16), Take(2, 16), Give(0, 16), Give(1, 16), Give(2, 16)},
         0,
         0,
         {}},
        {"records below fold back into the top, the first freed first",
         {Take(0, 16), Take(1, 16), Take(2, 16), Give(1, 16), Give(0, 16), Give(2, 16)},
         0,
         0,
         {}},
        {"folding stops at a block in use",
         {Take(0, 16), Take(1, 16), Take(2, 16), Take(3, 16), Give(0, 16), Give(2, 16),
          Give(3, 16)},
         32,
         1,
         {}},
        {"after folding the heap grows from the lower top",
         {Take(0, 16), Take(1, 16), Give(0, 16), Give(1, 16), Take(2, 40)},
         40,
         0,
         {{2, 0}}},
    };
    for (const Case& c : cases) {
        ResetProgramMemory();
        const dos::Linear bottom = HeapTop();
        std::map<int, dos::Linear> blocks;
        for (const Step& step : c.steps) {
            if (step.take)
                ASSERT_TRUE(TakeHeapBlock(step.size, blocks[step.slot])) << c.what;
            else
                GiveHeapBlock(blocks.at(step.slot), step.size);
        }
        EXPECT_EQ(HeapTop() - bottom, c.heapTop) << c.what;
        EXPECT_EQ(Records(), c.records) << c.what;
        for (const auto& [slot, offset] : c.blocks)
            EXPECT_EQ(blocks.at(slot) - bottom, offset) << c.what << ", block " << slot;
    }
}
