// The process side of the DOS platform: start-up, the command tail, the
// environment block, the version, Ctrl-C and critical errors, the exit.
#include "dos_internal.h"
#include "environment.h"

namespace {

// The block's variables within the scan limit, the count word, and the
// program path with its NUL within its own scan limit.
constexpr std::uint16_t kEnvironmentCopy = kEnvScanLimit + 3 + kProgramPathScan + 1;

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

std::uint16_t PspWord(unsigned offset)
{
    return static_cast<std::uint16_t>(dos_psp[offset] | dos_psp[offset + 1] << 8);
}

// Read before anything can use the default DTA, which lies over the tail.
void ReadCommandTail()
{
    unsigned count = dos_psp[0x80];
    if (count > 127) count = 127;
    unsigned length = 0;
    while (length < count && dos_psp[0x81 + length] != '\r') ++length;
    commandTail = MakeText(dos_psp + 0x81, length);
}

FarPointer GetVector(std::uint8_t number)
{
    FarPointer vector;
    asm volatile("pushw %%es\n\t"
                 "int $0x21\n\t"
                 "mov %%es, %1\n\t"
                 "popw %%es"
                 : "=b"(vector.offset), "=r"(vector.segment)
                 : "a"(static_cast<std::uint16_t>(0x3500 | number)));
    return vector;
}

void SetVector(std::uint8_t number, FarPointer vector)
{
    asm volatile("pushw %%ds\n\t"
                 "mov %[segment], %%ds\n\t"
                 "int $0x21\n\t"
                 "popw %%ds"
                 :
                 : "a"(static_cast<std::uint16_t>(0x2500 | number)), "d"(vector.offset),
                   [segment] "c"(vector.segment)
                 : "memory");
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
    dos::Exit(0);
}

void dos_exit(std::uint8_t code)
{
    // DOS would restore both from the PSP as well; a child started later
    // would not.
    dosplat::ReleaseVectors();
    asm volatile("int $0x21" : : "a"(static_cast<std::uint16_t>(0x4C00 | code)));
    __builtin_unreachable();
}

}  // extern "C"

namespace dosplat {

bool Int21(Registers& r)
{
    bool carry;
    std::uint16_t ax = r.ax;
    std::uint16_t bx = r.bx;
    std::uint16_t cx = r.cx;
    std::uint16_t dx = r.dx;
    std::uint16_t di = r.di;
    asm volatile("int $0x21"
                 : "=@ccc"(carry), "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "+D"(di)
                 :
                 : "esi", "memory");
    std::uint16_t error = Result(carry, ax);
    r = Registers{carry ? error : ax, bx, cx, dx, di};
    return carry;
}

std::uint16_t Result(bool carry, std::uint16_t ax)
{
    bool critical = dos_critical_pending != 0;
    dos_critical_pending = 0;
    if (!carry) return 0;
    // A critical error that the handler failed comes back as DOS error 83.
    if (critical && ax == 83) return static_cast<std::uint16_t>(150 + dos_critical_code);
    return ax;
}

void ToDosName(const ShortText& name, DosName& out)
{
    unsigned length = name.len < dos::kMaxDosName ? name.len : dos::kMaxDosName;
    for (unsigned i = 0; i < length; ++i) out.text[i] = static_cast<char>(name.ch[i]);
    out.text[length] = 0;
}

std::uint16_t CodeSegment()
{
    std::uint16_t segment;
    asm("mov %%cs, %0" : "=r"(segment));
    return segment;
}

void CopyFromFar(std::uint16_t segment, std::uint16_t offset, void* to, std::uint16_t count)
{
    std::uint32_t from = offset;
    std::uint32_t into = Near(to);
    std::uint32_t left = count;
    asm volatile("pushw %%ds\n\t"
                 "mov %[segment], %%ds\n\t"
                 "rep movsb\n\t"
                 "popw %%ds"
                 : "+S"(from), "+D"(into), "+c"(left)
                 : [segment] "d"(segment)
                 : "memory");
}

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
    dosplat::Registers r{0x3000, 0, 0, 0, 0};
    dosplat::Int21(r);
    return static_cast<std::uint16_t>((r.ax & 0xFF) << 8 | r.ax >> 8);
}

const std::uint8_t* EnvironmentBlock(std::uint16_t& length)
{
    if (!environmentRead) {
        environmentRead = true;
        std::uint16_t segment = PspWord(0x2C);
        if (segment != 0) {
            std::uint32_t size = kEnvironmentCopy;
            // The block's own size from its memory control block, when it has one.
            std::uint8_t mcb[5];
            dosplat::CopyFromFar(static_cast<std::uint16_t>(segment - 1), 0, mcb, sizeof mcb);
            if (mcb[0] == 'M' || mcb[0] == 'Z') {
                std::uint32_t own = static_cast<std::uint32_t>(mcb[3] | mcb[4] << 8) * 16;
                if (own < size) size = own;
            }
            environmentLength = static_cast<std::uint16_t>(size);
            dosplat::CopyFromFar(segment, 0, environmentCopy, environmentLength);
        }
    }
    length = environmentLength;
    return environmentCopy;
}

ShortText CommandTail() { return commandTail; }

bool IsFolderSeparator(std::uint8_t c) { return c == '\\'; }

void Exit(std::uint8_t code) { dos_exit(code); }

}  // namespace dos
