// Shared by the DOS platform's files only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "dos_services.h"

extern "C" {
// Every INT 21h and INT 10h call goes through here (dos_intcall.S), but for
// the processor check's message and exit at start-up.
void dos_intcall(std::uint8_t number, void* registers);
// Set by the critical-error handler (dos_startup.S).
extern volatile std::uint8_t dos_critical_code;
extern volatile std::uint8_t dos_critical_pending;
void dos_break_handler();
void dos_critical_handler();
[[noreturn]] void dos_exit(std::uint8_t code);
[[noreturn]] void dos_break();
}

namespace dosplat {

// Registers of an INT 21h or INT 10h call: in before, out after. A segment
// of 0 stands for the program's own data segment (DS = ES = SS).
// The field order is the layout dos_intcall.S reads and writes.
struct Registers {
    std::uint16_t ax = 0;
    std::uint16_t bx = 0;
    std::uint16_t cx = 0;
    std::uint16_t dx = 0;
    std::uint16_t si = 0;
    std::uint16_t di = 0;
    std::uint16_t ds = 0;
    std::uint16_t es = 0;
    std::uint16_t flags = 0;  // out: the low byte of the flags (bit 0 carry)
};
// dos_intcall.S addresses the fields by these offsets.
static_assert(offsetof(Registers, ds) == 12 && offsetof(Registers, es) == 14 &&
                  offsetof(Registers, flags) == 16 && sizeof(Registers) == 18,
              "the record as dos_intcall.S reads it");

// Issues INT 21h; true when DOS reports failure (carry set), with the error
// number in ax: DOS's code, or 150 + the critical-error code when the
// critical-error handler failed the call.
bool Int21(Registers& r);
// Issues INT 10h (the BIOS's video services).
void Int10(Registers& r);

// A name as DOS takes it: ASCIZ, at most kMaxDosName characters.
struct DosName {
    char text[dos::kMaxDosName + 1];
};
// False when the name is longer and had to be cut: the file and search calls
// then answer 3 (path not found), as DOS does for a path too long, and never
// reach another file by the cut name.
bool ToDosName(const ShortText& name, DosName& out);

// The offset part of a near address: of data and stack in the data segment,
// of a function in the code segment.
inline std::uint16_t Near(const void* p)
{
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

// The segment of the code and of the program segment prefix (at its offset
// 0), and the segment of the data and the stack (com.ld).
inline std::uint16_t CodeSegment()
{
    std::uint16_t segment;
    asm("mov %%cs, %0" : "=r"(segment));
    return segment;
}
inline std::uint16_t DataSegment()
{
    std::uint16_t segment;
    asm("mov %%ds, %0" : "=r"(segment));
    return segment;
}

// The linear address of segment:offset, for the far memory services.
inline dos::Linear LinearOf(std::uint16_t segment, std::uint16_t offset)
{
    return static_cast<dos::Linear>(segment) * 16 + offset;
}

// The Ctrl-C and critical-error vectors: ours while the program runs, the
// ones found at start-up while a child runs and after the exit.
void TakeVectors();
void ReleaseVectors();

// Copies the used part of the environment block above the stack's top,
// once; the heap begins above its end. EnvironmentTaken is how many bytes
// it holds (0 when the block has none, or when it did not fit).
void ReadEnvironment();
std::uint16_t EnvironmentTaken();

}  // namespace dosplat
