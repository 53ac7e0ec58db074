// Program memory and program start. Two segments (com.ld): the PSP and the
// code in one, the data, .bss, the stack and the environment's copy in the
// other; the heap runs from the paragraph above the copy to the memory top.
#include "dos_internal.h"

extern "C" {
// End of .bss (link script): the stack may grow down to here.
extern char _end[];
// The top of the stack's own 4 KB, where the environment's copy begins.
extern char dos_stack_top[];
}

namespace {

using dosplat::Near;

// Longest copy per segment load, so that offset + count never passes 64 KB.
constexpr std::uint16_t kFarChunk = 0x8000;

std::uint16_t SegmentOf(dos::Linear address) { return static_cast<std::uint16_t>(address >> 4); }
std::uint16_t OffsetOf(dos::Linear address) { return static_cast<std::uint16_t>(address & 15); }

// 4B00h's parameter block.
struct [[gnu::packed]] StartBlock {
    std::uint16_t environment;  // 0: a copy of ours
    std::uint16_t tailOffset;
    std::uint16_t tailSegment;
    std::uint16_t fcb1Offset;
    std::uint16_t fcb1Segment;
    std::uint16_t fcb2Offset;
    std::uint16_t fcb2Segment;
};

}  // namespace

namespace dos {

// The PSP begins the code segment.
std::uint16_t ProgramSegment() { return dosplat::CodeSegment(); }

std::uint8_t FarRead(Linear address)
{
    std::uint8_t value;
    std::uint32_t offset = OffsetOf(address);
    asm volatile(
        "mov %[segment], %%fs\n\t"
        "movb %%fs:(%[offset]), %[value]"
        : [value] "=q"(value)
        : [segment] "r"(SegmentOf(address)), [offset] "r"(offset)
        : "memory");
    return value;
}

void FarWrite(Linear address, std::uint8_t value)
{
    std::uint32_t offset = OffsetOf(address);
    asm volatile(
        "mov %[segment], %%fs\n\t"
        "movb %[value], %%fs:(%[offset])"
        :
        : [value] "q"(value), [segment] "r"(SegmentOf(address)), [offset] "r"(offset)
        : "memory");
}

// The word may cross the paragraph boundary: its offset is at most 15 + 1.
std::uint16_t FarReadWord(Linear address)
{
    std::uint16_t value;
    std::uint32_t offset = OffsetOf(address);
    asm volatile(
        "mov %[segment], %%fs\n\t"
        "movw %%fs:(%[offset]), %[value]"
        : [value] "=r"(value)
        : [segment] "r"(SegmentOf(address)), [offset] "r"(offset)
        : "memory");
    return value;
}

void FarWriteWord(Linear address, std::uint16_t value)
{
    std::uint32_t offset = OffsetOf(address);
    asm volatile(
        "mov %[segment], %%fs\n\t"
        "movw %[value], %%fs:(%[offset])"
        :
        : [value] "r"(value), [segment] "r"(SegmentOf(address)), [offset] "r"(offset)
        : "memory");
}

// String moves with both segments loaded, in pieces that keep each offset
// inside its segment.
void FarCopy(Linear from, Linear to, std::uint16_t count)
{
    while (count != 0) {
        std::uint16_t part = count < kFarChunk ? count : kFarChunk;
        std::uint32_t source = OffsetOf(from);
        std::uint32_t target = OffsetOf(to);
        std::uint32_t left = part;
        asm volatile(
            "pushw %%ds\n\t"
            "pushw %%es\n\t"
            "mov %[fromSegment], %%ds\n\t"
            "mov %[toSegment], %%es\n\t"
            "rep movsb\n\t"
            "popw %%es\n\t"
            "popw %%ds"
            : "+S"(source), "+D"(target), "+c"(left)
            : [fromSegment] "a"(SegmentOf(from)), [toSegment] "d"(SegmentOf(to))
            : "memory");
        from += part;
        to += part;
        count = static_cast<std::uint16_t>(count - part);
    }
}

// The program's own data lies in its data segment, which DS and ES hold
// already: a copy that fits one segment load is one string move with the
// far side's segment loaded (the decoder's ring copies are short and many).
void FarGet(Linear from, void* to, std::uint16_t count)
{
    if (count > kFarChunk) {
        FarCopy(from, dosplat::LinearOf(dosplat::DataSegment(), Near(to)), count);
        return;
    }
    std::uint32_t source = OffsetOf(from);
    std::uint32_t target = Near(to);
    std::uint32_t left = count;
    asm volatile(
        "pushw %%ds\n\t"
        "mov %[segment], %%ds\n\t"
        "rep movsb\n\t"
        "popw %%ds"
        : "+S"(source), "+D"(target), "+c"(left)
        : [segment] "r"(SegmentOf(from))
        : "memory");
}

void FarPut(const void* from, Linear to, std::uint16_t count)
{
    if (count > kFarChunk) {
        FarCopy(dosplat::LinearOf(dosplat::DataSegment(), Near(from)), to, count);
        return;
    }
    std::uint32_t source = Near(from);
    std::uint32_t target = OffsetOf(to);
    std::uint32_t left = count;
    asm volatile(
        "pushw %%es\n\t"
        "mov %[segment], %%es\n\t"
        "rep movsb\n\t"
        "popw %%es"
        : "+S"(source), "+D"(target), "+c"(left)
        : [segment] "r"(SegmentOf(to))
        : "memory");
}

std::uint16_t FarMatch(Linear a, Linear b, std::uint16_t limit)
{
    if (limit == 0) return 0;
    bool equal;
    std::uint32_t source = OffsetOf(a);
    std::uint32_t target = OffsetOf(b);
    std::uint32_t left = limit;
    asm volatile(
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "mov %[aSegment], %%ds\n\t"
        "mov %[bSegment], %%es\n\t"
        "repe cmpsb\n\t"
        "popw %%es\n\t"
        "popw %%ds"
        : "=@ccz"(equal), "+S"(source), "+D"(target), "+c"(left)
        : [aSegment] "a"(SegmentOf(a)), [bSegment] "d"(SegmentOf(b))
        : "memory");
    // `left` counts the pairs not compared; a final unequal pair was compared.
    std::uint16_t compared = static_cast<std::uint16_t>(limit - static_cast<std::uint16_t>(left));
    return equal ? compared : static_cast<std::uint16_t>(compared - 1);
}

// The paragraph above the environment's copy, which is read first, so that
// no heap block ever lies over it.
Linear HeapBottom()
{
    Linear end = static_cast<Linear>(dosplat::DataSegment()) * kParagraph +
                 reinterpret_cast<std::uintptr_t>(dos_stack_top) + dosplat::EnvironmentTaken();
    return (end + kParagraph - 1) / kParagraph * kParagraph;
}

Linear StackBottom() { return dosplat::LinearOf(dosplat::DataSegment(), Near(_end)); }

std::uint16_t StackPosition()
{
    std::uint16_t sp;
    asm volatile("mov %%sp, %0" : "=r"(sp));
    return static_cast<std::uint16_t>(sp - Near(_end));
}

std::uint16_t ResizeBlock(std::uint16_t segment, std::uint16_t& paragraphs)
{
    dosplat::Registers r{.ax = 0x4A00, .bx = paragraphs, .es = segment};
    bool failed = dosplat::Int21(r);
    paragraphs = r.bx;
    return failed ? r.ax : 0;
}

void SwapVectors()
{
    static bool released;
    if (released)
        dosplat::TakeVectors();
    else
        dosplat::ReleaseVectors();
    released = !released;
}

std::uint16_t StartProgram(const ShortText& path, const ShortText& tail)
{
    dosplat::DosName program;
    dosplat::ToDosName(path, program);
    // Count byte, text, CR.
    std::uint8_t tailText[1 + kMaxCommandTail + 1];
    unsigned length = tail.len < kMaxCommandTail ? tail.len : kMaxCommandTail;
    tailText[0] = static_cast<std::uint8_t>(length);
    for (unsigned i = 0; i < length; ++i) tailText[1 + i] = tail.ch[i];
    tailText[1 + length] = '\r';
    // The child's FCBs: drive 0, blank name and extension.
    std::uint8_t fcb[16] = {0, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    std::uint16_t segment = dosplat::DataSegment();
    StartBlock block{0, Near(tailText), segment, Near(fcb), segment, Near(fcb), segment};

    // DS:DX the path, ES:BX the parameter block; the INT 21h entry takes the
    // stack back afterwards, which DOS 2.x does not keep.
    dosplat::Registers r{.ax = 0x4B00, .bx = Near(&block), .dx = Near(program.text)};
    return dosplat::Int21(r) ? r.ax : 0;
}

std::uint16_t ChildReturnCode()
{
    dosplat::Registers r{.ax = 0x4D00};
    dosplat::Int21(r);
    return r.ax;
}

}  // namespace dos
