// The process side of the DOS platform: start-up, the command tail, the
// environment block, the version, Ctrl-C and critical errors, the exit.
#include "byte_order.h"
#include "dos_internal.h"

namespace {

// The block's variables within the scan limit, the count word, and the
// program path with its NUL within its own scan limit.
constexpr std::uint16_t kEnvironmentCopy = dos::kEnvScanLimit + 3 + dos::kProgramPathScan + 1;

ShortText commandTail;
std::uint8_t environmentCopy[kEnvironmentCopy];
std::uint16_t environmentLength;
bool environmentRead;

struct FarPointer {
    std::uint16_t offset;
    std::uint16_t segment;
};
FarPointer originalBreak;
FarPointer originalCritical;
bool originalsSaved;
bool vectorsTaken;

std::uint16_t PspWord(unsigned offset) { return Get16(dos_psp + offset); }

// Read before anything can use the default DTA, which lies over the tail.
void ReadCommandTail()
{
    unsigned count = dos_psp[dos::kPspTailLength];
    if (count > dos::kPspTailRoom) count = dos::kPspTailRoom;
    unsigned length = 0;
    while (length < count && dos_psp[dos::kPspTailText + length] != '\r') ++length;
    commandTail = MakeText(dos_psp + dos::kPspTailText, length);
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
                      dos::ProgramSegment()};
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

namespace dos {

std::uint16_t Version()
{
    dosplat::Registers r{.ax = 0x3000};
    dosplat::Int21(r);
    return static_cast<std::uint16_t>((r.ax & 0xFF) << 8 | r.ax >> 8);
}

const std::uint8_t* EnvironmentBlock(std::uint16_t& length)
{
    if (!environmentRead) {
        environmentRead = true;
        std::uint16_t segment = PspWord(dos::kPspEnvironment);
        if (segment != 0) {
            std::uint32_t size = kEnvironmentCopy;
            // The block's own size from its memory control block, when it has one.
            std::uint8_t mcb[5];
            dos::FarGet(dosplat::LinearOf(static_cast<std::uint16_t>(segment - 1), 0), mcb,
                        sizeof mcb);
            if (mcb[dos::kMcbSignature] == 'M' || mcb[dos::kMcbSignature] == 'Z') {
                std::uint32_t own =
                    static_cast<std::uint32_t>(Get16(mcb + dos::kMcbSize)) * dos::kParagraph;
                if (own < size) size = own;
            }
            environmentLength = static_cast<std::uint16_t>(size);
            dos::FarGet(dosplat::LinearOf(segment, 0), environmentCopy, environmentLength);
        }
    }
    length = environmentLength;
    return environmentCopy;
}

ShortText CommandTail() { return commandTail; }

bool ShellExpandsPatterns() { return false; }

const char* NativeLineEnd() { return "\r\n"; }

void Exit(std::uint8_t code) { dos_exit(code); }

}  // namespace dos
