#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "heap.h"
#include "host_control.h"
#include "run_command.h"
#include "test_support.h"

namespace {

// The heap starts 0x1000 paragraphs above the program's segment. Keeping one paragraph of it gives
// the block size of 0x1001 that the cases expect while a child runs.
constexpr std::uint16_t kHeapBottomSegment = host::kProgramSegment + 0x1000;

void Environment(const std::string& comspec)
{
    // A DOS environment is a run of zero-ended strings closed by an empty one, then a count word
    // and the program's own path. An empty `comspec` leaves the variable out instead of setting it
    // to nothing.
    std::string block;
    if (!comspec.empty()) block += "COMSPEC=" + comspec + '\0';
    block += "PATH=/usr/bin;/bin";
    block += '\0';
    block += '\0';
    // The explicit length keeps the high zero byte of the count word; without it the literal would
    // end there and the path would sit one byte too early.
    block += std::string("\x01\x00", 2) + "C:\\SFXWRAP.COM" + '\0';
    host::UseEnvironment(block);
}

std::vector<std::uint8_t> Bytes(dos::Linear from, std::uint32_t count)
{
    std::vector<std::uint8_t> v;
    for (std::uint32_t i = 0; i < count; ++i) v.push_back(dos::FarRead(from + i));
    return v;
}

}  // namespace

TEST(RunCommand, ReleaseBoundariesAndFailures)
{
    struct Case {
        const char* what;
        std::uint16_t memoryTop;
        std::string comspec;
        void (*arrange)();
        std::int16_t status;
        int starts;
        std::uint16_t blockWhileRunning;  // 0: the old size
        std::uint16_t blockAfter;         // relative: 0 means the old size
    };
    const std::uint16_t top = 0xA000;
    const Case cases[] = {
        {"plain run keeps the heap and one paragraph", top, "/bin/true", [] {}, 0, 1, 0x1001, 0},
        {"a child that reports failure failed, the memory restored", top, "/bin/false", [] {},
         kChildFailed, 1, 0x1001, 0},
        {"release of exactly 1250 paragraphs runs", kHeapBottomSegment + 1251, "/bin/true", [] {},
         0, 1, 0x1001, 0},
        {"one paragraph fewer is -4", kHeapBottomSegment + 1250, "/bin/true", [] {},
         kTooLittleReleased, 0, 0, 0},
        {"nothing to release runs with the size unchanged", kHeapBottomSegment + 1, "/bin/true",
         [] {}, 0, 1, 0, 0},
        {"no COMSPEC: the start's DOS error", top, "", [] {}, 2, 1, 0x1001, 0},
        {"COMSPEC names nothing", top, "/nonexistent/COMMAND.COM", [] {}, 2, 1, 0x1001, 0},
        {"shrink refused", top, "/bin/true", host::RefuseNextResize, kShrinkRefused, 0, 0, 0},
        {"grow refused after a resident child", top, "/bin/true", host::LeaveNextChildResident,
         kGrowRefused, 1, 0x1001, 0x1001},
    };
    for (const Case& c : cases) {
        ResetProgramMemory(c.memoryTop);
        Environment(c.comspec);
        c.arrange();
        std::uint16_t oldSize = host::ProgramBlockSize();
        std::int16_t status = RunCommand(T("LHARC.EXE A PROG VEDERAZO.BAT QSPH.COM"));
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(host::LastStart().count, c.starts) << c.what;
        if (c.starts != 0) {
            std::uint16_t expected = c.blockWhileRunning != 0 ? c.blockWhileRunning : oldSize;
            EXPECT_EQ(host::LastStart().blockSize, expected) << c.what;
            EXPECT_EQ(host::LastStart().path, c.comspec) << c.what;
            EXPECT_EQ(host::LastStart().tail, "/C LHARC.EXE A PROG VEDERAZO.BAT QSPH.COM")
                << c.what;
        }
        EXPECT_EQ(host::ProgramBlockSize(), c.blockAfter != 0 ? c.blockAfter : oldSize) << c.what;
    }
}

TEST(RunCommand, CommandIsCutAfter123Characters)
{
    ResetProgramMemory();
    Environment("/bin/true");
    std::string command(130, 'x');
    for (std::size_t i = 0; i < command.size(); ++i) command[i] = static_cast<char>('a' + i % 26);
    ASSERT_EQ(RunCommand(T(command)), 0);
    EXPECT_EQ(host::LastStart().tail, "/C " + command.substr(0, 123));
}

TEST(RunCommand, FreeListIsSavedOnTheStackAndRestored)
{
    ResetProgramMemory();
    Environment("/bin/true");
    dos::Linear a = 0, b = 0;
    ASSERT_TRUE(TakeHeapBlock(100, a));
    ASSERT_TRUE(TakeHeapBlock(100, b));
    GiveHeapBlock(a, 100);  // below the top: becomes a record of the list
    ASSERT_NE(FreeListOffset(), 0);
    dos::Linear top = static_cast<dos::Linear>(MemoryTopSegment()) * 16;
    std::vector<std::uint8_t> list = Bytes(top - 16, 16);
    dos::Linear heapTop = HeapTop();

    ASSERT_EQ(RunCommand(T("X")), 0);
    // The child's run overwrote the released memory; the list came back.
    EXPECT_EQ(Bytes(top - 16, 16), list);
    EXPECT_EQ(Bytes(dos::StackBottom(), 16), list);
    EXPECT_EQ(HeapTop(), heapTop);
    dos::Linear again = 0;
    ASSERT_TRUE(TakeHeapBlock(100, again));
    EXPECT_EQ(again, a);  // the freed block is still known to the heap
}

TEST(RunCommand, SmallStackTakesAHeapBlockOrGivesUp)
{
    ResetProgramMemory();
    Environment("/bin/true");
    dos::Linear a = 0, b = 0;
    ASSERT_TRUE(TakeHeapBlock(64, a));
    ASSERT_TRUE(TakeHeapBlock(64, b));
    GiveHeapBlock(a, 64);
    host::SetStackFree(1016);  // list size 16 + 1000: not enough
    dos::Linear heapTop = HeapTop();
    ASSERT_EQ(RunCommand(T("X")), 0);
    EXPECT_EQ(HeapTop(), heapTop);  // the save block went back
    EXPECT_EQ(host::LastStart().count, 1);

    // With the heap full up to the list, no block can hold the list: -1 and
    // nothing changed. Three freed 8-byte blocks make a 32-byte list.
    ResetProgramMemory(kHeapBottomSegment + 0x200);
    Environment("/bin/true");
    dos::Linear freed[3], kept[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(TakeHeapBlock(8, freed[i]));
        ASSERT_TRUE(TakeHeapBlock(8, kept[i]));
    }
    dos::Linear rest = 0;
    ASSERT_TRUE(TakeHeapBlock(LargestFreeBlock() - 32, rest));
    for (dos::Linear block : freed) GiveHeapBlock(block, 8);
    ASSERT_EQ(FreeListOffset(), 0x10000 - 24);
    ASSERT_EQ(LargestFreeBlock(), 8u);
    host::SetStackFree(500);
    std::uint16_t size = host::ProgramBlockSize();
    EXPECT_EQ(RunCommand(T("X")), kNoSaveArea);
    EXPECT_EQ(host::LastStart().count, 0);
    EXPECT_EQ(host::ProgramBlockSize(), size);
}

TEST(RunCommand, EmptyListNeedsNoSaveAreaEvenOnASmallStack)
{
    ResetProgramMemory();
    Environment("/bin/true");
    host::SetStackFree(10);
    dos::Linear heapTop = HeapTop();
    EXPECT_EQ(RunCommand(T("X")), 0);
    EXPECT_EQ(HeapTop(), heapTop);
}
