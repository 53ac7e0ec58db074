// The process side of the DOS platform: start-up, the command tail, the
// environment block, the version, Ctrl-C and critical errors, the exit.
#include "byte_order.h"
#include "dos_internal.h"

extern "C" {
// The top of the stack's own 4 KB in the data segment (link script): the
// environment's copy begins there.
extern std::uint8_t dos_stack_top[];
}

namespace {

// The most the portable code reads of the block: the variables within the
// scan limit, the count word, and the program path with its NUL within its
// own scan limit.
constexpr std::uint16_t kEnvironmentMost = dos::kEnvScanLimit + 3 + dos::kProgramPathScan + 1;

ShortText commandTail;
// The used part of the environment block is copied to the data segment,
// above the stack's top: a block is sized by its memory control block (32
// KB under an interpreter started with a large /E) but seldom holds more
// than a few hundred bytes. The heap begins above the copy's end.
std::uint16_t environmentLength;
std::uint16_t environmentTaken;  // bytes above the stack's top the copy holds
bool environmentRead;
bool environmentFits;

struct FarPointer {
    std::uint16_t offset;
    std::uint16_t segment;
};
FarPointer originalBreak;
FarPointer originalCritical;
bool originalsSaved;
bool vectorsTaken;

// The PSP is offset 0 of the code segment, apart from the data.
dos::Linear PspAt(unsigned offset)
{
    return dosplat::LinearOf(dosplat::CodeSegment(), static_cast<std::uint16_t>(offset));
}

std::uint16_t PspWord(unsigned offset) { return dos::FarReadWord(PspAt(offset)); }

// Read before anything can use the default DTA, which lies over the tail.
void ReadCommandTail()
{
    std::uint8_t tail[1 + dos::kPspTailRoom];
    dos::FarGet(PspAt(dos::kPspTailLength), tail, sizeof tail);
    unsigned count = tail[0];
    if (count > dos::kPspTailRoom) count = dos::kPspTailRoom;
    unsigned length = 0;
    while (length < count && tail[1 + length] != '\r') ++length;
    commandTail = MakeText(tail + 1, length);
}

// INT 21h 35h: the vector in ES:BX.
FarPointer GetVector(std::uint8_t number)
{
    dosplat::Registers r{.ax = static_cast<std::uint16_t>(0x3500 | number)};
    dosplat::Int21(r);
    return FarPointer{r.bx, r.es};
}

// INT 21h 25h: the vector from DS:DX.
void SetVector(std::uint8_t number, FarPointer vector)
{
    dosplat::Registers r{.ax = static_cast<std::uint16_t>(0x2500 | number),
                         .dx = vector.offset,
                         .ds = vector.segment};
    dosplat::Int21(r);
}

FarPointer OwnHandler(void (*handler)())
{
    return FarPointer{static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(handler)),
                      dosplat::CodeSegment()};
}

}  // namespace

extern "C" {

volatile std::uint8_t dos_critical_code;
volatile std::uint8_t dos_critical_pending;

// Called by _start with .bss cleared.
[[noreturn]] void dos_main()
{
    ReadCommandTail();
    dosplat::TakeVectors();
    ProgramMain();
}

[[noreturn]] void dos_break() { BreakRun(); }

void dos_exit(std::uint8_t code)
{
    // DOS would restore both from the PSP as well; a child started later
    // would not.
    dosplat::ReleaseVectors();
    dosplat::Registers r{.ax = static_cast<std::uint16_t>(0x4C00 | code)};
    dosplat::Int21(r);
    __builtin_unreachable();
}

}  // extern "C"

namespace dosplat {

void TakeVectors()
{
    if (!originalsSaved) {
        originalBreak = GetVector(0x23);
        originalCritical = GetVector(0x24);
        originalsSaved = true;
    }
    SetVector(0x23, OwnHandler(dos_break_handler));
    SetVector(0x24, OwnHandler(dos_critical_handler));
    vectorsTaken = true;
}

void ReleaseVectors()
{
    if (!vectorsTaken) return;
    SetVector(0x23, originalBreak);
    SetVector(0x24, originalCritical);
    vectorsTaken = false;
}

}  // namespace dosplat

namespace {

// How many bytes of the block's first `have` the portable code reads: up to
// the NUL that ends the variable list (or the scan limit when there is
// none), the count word, and the program path up to its NUL.
std::uint16_t UsedPart(const std::uint8_t* block, std::uint16_t have)
{
    std::uint16_t scan = have < dos::kEnvScanLimit ? have : dos::kEnvScanLimit;
    std::uint16_t listEnd = 0;
    bool found = false;
    for (std::uint16_t i = 0; i + 1 < scan; ++i)
        if (block[i] == 0 && block[i + 1] == 0) {
            listEnd = static_cast<std::uint16_t>(i + 1);
            found = true;
            break;
        }
    if (!found) return scan;
    std::uint32_t used = static_cast<std::uint32_t>(listEnd) + 3;
    while (used < have && used < static_cast<std::uint32_t>(listEnd) + 3 + dos::kProgramPathScan &&
           block[used] != 0)
        ++used;
    ++used;  // the path's NUL
    return static_cast<std::uint16_t>(used < have ? used : have);
}

}  // namespace

namespace dosplat {

void ReadEnvironment()
{
    if (environmentRead) return;
    environmentRead = true;
    environmentFits = true;
    std::uint16_t segment = PspWord(dos::kPspEnvironment);
    if (segment == 0) return;
    std::uint32_t size = kEnvironmentMost;
    // The block's own size from its memory control block, when it has one.
    std::uint8_t mcb[5];
    dos::FarGet(dosplat::LinearOf(static_cast<std::uint16_t>(segment - 1), 0), mcb, sizeof mcb);
    if (mcb[dos::kMcbSignature] == 'M' || mcb[dos::kMcbSignature] == 'Z') {
        std::uint32_t own =
            static_cast<std::uint32_t>(Get16(mcb + dos::kMcbSize)) * dos::kParagraph;
        if (own < size) size = own;
    }
    // The room: the rest of the data segment (the stack's top may be its
    // end), and no more than the program's memory block holds.
    std::uint32_t top = reinterpret_cast<std::uintptr_t>(dos_stack_top);
    dos::Linear copy = static_cast<dos::Linear>(DataSegment()) * dos::kParagraph + top;
    dos::Linear blockEnd = static_cast<dos::Linear>(PspWord(dos::kPspMemoryTop)) * dos::kParagraph;
    std::uint32_t room = 0x10000 - top;
    if (blockEnd < copy + room) room = blockEnd > copy ? blockEnd - copy : 0;
    // What fits is copied and looked at; a used part that reaches past the
    // room is refused, never cut, so that no variable is silently lost.
    std::uint16_t have = static_cast<std::uint16_t>(size < room ? size : room);
    dos::FarGet(dosplat::LinearOf(segment, 0), dos_stack_top, have);
    std::uint16_t used = UsedPart(dos_stack_top, have);
    if (used == have && have < size) {
        environmentFits = false;
        return;
    }
    environmentLength = used;
    environmentTaken = used;
}

std::uint16_t EnvironmentTaken()
{
    ReadEnvironment();
    return environmentTaken;
}

}  // namespace dosplat

namespace dos {

std::uint16_t Version()
{
    dosplat::Registers r{.ax = 0x3000};
    dosplat::Int21(r);
    return static_cast<std::uint16_t>((r.ax & 0xFF) << 8 | r.ax >> 8);
}

const std::uint8_t* EnvironmentBlock(std::uint16_t& length)
{
    dosplat::ReadEnvironment();
    length = environmentLength;
    return environmentFits ? dos_stack_top : nullptr;
}

ShortText CommandTail() { return commandTail; }

bool ShellExpandsPatterns() { return false; }

const char* NativeLineEnd() { return "\r\n"; }

void Exit(std::uint8_t code) { dos_exit(code); }

}  // namespace dos
