// HNDCHECK: drives the DOS platform's Ctrl-C and critical-error handlers,
// which DOSBox itself never calls.
//   HNDCHECK BREAK         issues INT 23h as DOS does on Ctrl-C: the run must
//                          end with exit code 255 (else it ends with 1)
//   HNDCHECK CRIT code...  fails a file creation with each critical-error
//                          code the way DOS does, and prints what the
//                          platform's wrapper returned
//   HNDCHECK REPORT code   the same through the run time: the run ends with
//                          the I/O failure report
//   HNDCHECK VECTORS       prints whose INT 23h / 24h handlers are in place
//                          at the start and around SwapVectors
#include "command_line.h"
#include "dos_services.h"
#include "runtime.h"
#include "text_helpers.h"

extern "C" {
// Read by the INT 21h hook below, through SS: the program calls DOS on its
// own stack, in its data segment.
volatile std::uint8_t hook_code;
volatile std::uint8_t hook_answer;
std::uint16_t hook_old21[2];  // offset, segment
void hook_int21();
}

// What DOS does when a create meets a critical error: INT 24h with the code
// in DI and AH = 38h (fail, retry and ignore allowed), then, told to fail,
// the call returns CF = 1 and AX = 83. Other calls go on to DOS. The hook
// takes itself out on its first use, so that a run that ends through the
// failure report leaves no vector into freed memory. (Entered through INT,
// with interrupts off, from this program alone: SS is its data segment.)
asm(R"(
        .pushsection .text.hook_int21, "ax", @progbits
        .code16
        .globl  hook_int21
hook_int21:
        cmpb    $0x3C, %ah
        jne     1f
        pushw   %ds
        pushw   %bx
        xorw    %bx, %bx
        movw    %bx, %ds
        movw    %ss:hook_old21, %bx
        movw    %bx, 0x84
        movw    %ss:hook_old21+2, %bx
        movw    %bx, 0x86
        popw    %bx
        popw    %ds
        pushw   %di
        movb    %ss:hook_code, %al
        xorb    %ah, %ah
        movw    %ax, %di
        movw    $0x3800, %ax
        int     $0x24
        movb    %al, %ss:hook_answer
        popw    %di
        movw    $83, %ax
        sti
        stc
        lret    $2
1:      ljmp    *%ss:hook_old21
        .code16gcc
        .popsection
)");

namespace {

struct Vector {
    std::uint16_t offset;
    std::uint16_t segment;
};

Vector GetVector(std::uint8_t number)
{
    Vector v;
    asm volatile(
        "pushw %%es\n\t"
        "int $0x21\n\t"
        "mov %%es, %1\n\t"
        "popw %%es"
        : "=b"(v.offset), "=r"(v.segment)
        : "a"(static_cast<std::uint16_t>(0x3500 | number)));
    return v;
}

void SetVector(std::uint8_t number, Vector v)
{
    asm volatile(
        "pushw %%ds\n\t"
        "mov %[segment], %%ds\n\t"
        "int $0x21\n\t"
        "popw %%ds"
        :
        : "a"(static_cast<std::uint16_t>(0x2500 | number)), "d"(v.offset), [segment] "c"(v.segment)
        : "memory");
}

std::uint16_t OwnSegment()
{
    std::uint16_t cs;
    asm("mov %%cs, %0" : "=r"(cs));
    return cs;
}

void Number(std::uint32_t value) { Write(DecimalText(static_cast<std::int32_t>(value), 0)); }

void ShowOwners(const char* when)
{
    Write(when);
    Write(": INT 23h ");
    Write(GetVector(0x23).segment == OwnSegment() ? "ours" : "not ours");
    Write(", INT 24h ");
    WriteLn(GetVector(0x24).segment == OwnSegment() ? "ours" : "not ours");
}

std::uint8_t DecimalValue(const ShortText& text)
{
    unsigned value = 0;
    for (unsigned i = 0; i < text.len; ++i) value = value * 10 + (text.ch[i] - '0');
    return static_cast<std::uint8_t>(value);
}

// The next file creation meets critical error `code`.
void HookNextCreate(std::uint8_t code)
{
    Vector old = GetVector(0x21);
    hook_old21[0] = old.offset;
    hook_old21[1] = old.segment;
    hook_code = code;
    hook_answer = 0xFF;
    std::uint16_t offset =
        static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(&hook_int21));
    SetVector(0x21, Vector{offset, OwnSegment()});
}

void Critical()
{
    dos::Handle h = 0;
    for (unsigned word = 2; word <= ParamCount(); ++word) {
        HookNextCreate(DecimalValue(ParamStr(word)));
        std::uint16_t result = dos::Create(MakeText("CRIT.TMP"), h);
        Write("code ");
        Number(hook_code);
        Write(": returned ");
        Number(result);
        Write(", handler answered ");
        Number(hook_answer);
        WriteLn();
    }
    // The code kept for the wrapper must not leak into later failures.
    Write("then a missing file: ");
    Number(dos::Open(MakeText("MISSING.TXT"), dos::kAccessRead, h));
    WriteLn();
}

// The run time's I/O failure report for a critical error.
void Report(std::uint8_t code)
{
    WriteLn("creating");
    HookNextCreate(code);
    ByteFile file;
    AssignFile(file, MakeText("CRIT.TMP"));
    RewriteFile(file);
    WriteLn("not reached");
}

}  // namespace

void ProgramMain()
{
    ConsoleToStdOut();
    ShortText command = UpperText(ParamStr(1));
    if (TextEquals(command, "BREAK")) {
        asm volatile("int $0x23" : : : "memory");
        Halt(1);
    }
    if (TextEquals(command, "CRIT")) {
        Critical();
    } else if (TextEquals(command, "REPORT")) {
        Report(DecimalValue(ParamStr(2)));
    } else if (TextEquals(command, "VECTORS")) {
        ShowOwners("running");
        dos::SwapVectors();
        ShowOwners("swapped");
        dos::SwapVectors();
        ShowOwners("swapped back");
    } else {
        WriteLn("HNDCHECK BREAK | CRIT code... | REPORT code | VECTORS");
    }
    Halt(0);
}
