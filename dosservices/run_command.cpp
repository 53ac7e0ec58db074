#include "run_command.h"

#include "dos_services.h"
#include "environment.h"
#include "far_fields.h"
#include "heap.h"
#include "runtime.h"

namespace {

// The bytes to save: the heap's free list (its low 16 bits).
std::uint16_t ListSize() { return static_cast<std::uint16_t>(MemoryTop() - FreeListStart()); }

// The program's block size now, from its memory control block.
std::uint16_t BlockSizeNow()
{
    dos::Linear mcb = (static_cast<dos::Linear>(dos::ProgramSegment()) - 1) * dos::kParagraph;
    return FarGet16(mcb + dos::kMcbSize);
}

bool ChildReportsFailure()
{
    std::uint16_t code = dos::ChildReturnCode();
    std::uint8_t type = static_cast<std::uint8_t>(code >> 8);
    return (code & 0xFF) != 0 || type == dos::kChildEndedByBreak ||
           type == dos::kChildEndedByCriticalError;
}

}  // namespace

bool ResizeProgramBlock(std::uint16_t& size)
{
    return dos::ResizeBlock(dos::ProgramSegment(), size) == 0;
}

std::int16_t RunCommand(const ShortText& command)
{
    std::uint16_t listSize = ListSize();

    dos::Linear saveArea = dos::StackBottom();
    std::uint16_t heapSaveSize = 0;
    if (dos::StackPosition() <= static_cast<std::uint32_t>(listSize) + kStackMargin) {
        if (listSize > LargestFreeBlock()) return kNoSaveArea;
        if (listSize != 0) {
            if (!TakeHeapBlock(listSize, saveArea)) return kNoSaveArea;
            heapSaveSize = listSize;
            listSize = ListSize();  // the request may have used a freed block
        }
    }
    dos::Linear listStart = FreeListStart();
    std::uint16_t oldSize = BlockSizeNow();

    // Keep the heap up to its top and one paragraph more.
    std::uint32_t spare = (MemoryTop() - HeapTop()) / dos::kParagraph;
    std::uint16_t release = spare == 0 ? 0 : static_cast<std::uint16_t>(spare - 1);

    std::int16_t status = 0;
    if (release != 0 && release < kLeastRelease) {
        status = kTooLittleReleased;
    } else {
        std::uint16_t newSize = static_cast<std::uint16_t>(oldSize - release);
        if (!ResizeProgramBlock(newSize)) {
            status = kShrinkRefused;
        } else {
            ShortText path = LeftPart(GetEnvValue(MakeText("COMSPEC")), kMaxInterpreterPath);
            ShortText tail = LeftPart(Concat(MakeText("/C "), command), kMaxCommandTail);
            if (listSize != 0) dos::FarCopy(listStart, saveArea, listSize);
            // What the program wrote comes before whatever the child writes.
            FlushConsole();
            dos::SwapVectors();
            std::uint16_t started = dos::StartProgram(path, tail);
            dos::SwapVectors();
            std::uint16_t size = oldSize;
            if (!ResizeProgramBlock(size)) {
                // The list was not put back: the heap cannot be trusted, so
                // the save block is not given back into it either.
                return kGrowRefused;
            }
            if (listSize != 0) dos::FarCopy(saveArea, listStart, listSize);
            status = static_cast<std::int16_t>(started);
            if (started == 0 && ChildReportsFailure()) status = kChildFailed;
        }
    }
    if (heapSaveSize != 0) GiveHeapBlock(saveArea, heapSaveSize);
    return status;
}
