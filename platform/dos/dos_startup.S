// Entry of every .COM program, and the Ctrl-C and critical-error handlers.
// DOS enters at CS:0100 with CS = DS = ES = SS = the PSP and SP near FFFEh;
// the code runs in that segment, and the start-up gives DS, ES and SS the
// data segment (com.ld).

        .section .startup, "ax", @progbits
        .globl  _start
_start:
        // The processor check comes first and uses 8086 instructions only:
        // everything after it takes 32-bit registers, which an 8086 or a 286
        // would run as other instructions, or not at all. Plain .code16, as
        // .code16gcc would make the pushes and pops 32-bit.
        .code16
        pushf
        pushf
        popw    %ax
        andw    $0x0FFF, %ax            // try to clear FLAGS bits 12-15:
        pushw   %ax
        popf
        pushf
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax            // an 8086 keeps them set
        je      dos_cpu_too_old
        movw    $0x7000, %ax            // try to set bits 12-14:
        pushw   %ax
        popf
        pushf
        popw    %ax
        testw   $0x7000, %ax            // a 286 in real mode keeps them clear
        jz      dos_cpu_too_old
        popf
        jmp     dos_cpu_checked
dos_cpu_too_old:
        movw    $dos_cpu_message, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C01, %ax            // exit code 1
        int     $0x21
dos_cpu_message:
        .ascii  "This program needs an 80386 or later processor.\r\n$"

dos_cpu_checked:
        // Still CS = DS = ES = SS = the PSP. The data segment lies
        // dos_data_paragraphs above it; the program's block must reach past
        // the data segment's stack.
        movw    %cs, %ax
        addw    $dos_data_paragraphs, %ax
        movw    $dos_stack_paragraphs, %bx
        addw    %ax, %bx
        jc      dos_memory_too_small
        cmpw    %bx, 2                  // the PSP's memory top
        jb      dos_memory_too_small
        movw    %ax, %cs:dos_data_segment
        cli
        movw    %ax, %ss
        movw    $dos_stack_top - 4, %sp
        sti
        movw    %ax, %ds
        movw    %ax, %es
        .code16gcc
        movzwl  %sp, %esp               // DOS promises nothing about the high half
        cld
        // DOS does not clear the memory behind the image: stale bytes of an
        // earlier program sit there.
        movw    $dos_bss_start, %di
        movw    $dos_bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        calll   dos_main                // never returns

        .code16
dos_memory_too_small:
        movw    $dos_memory_message, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C08, %ax            // exit code 8, DOS's "not enough memory"
        int     $0x21
dos_memory_message:
        .ascii  "Not enough memory for this program.\r\n$"

// Both handlers run 16-bit code: under .code16gcc `iret` would stay 16-bit
// but the other stack operations would not.
        .code16
        .section .text.dos_handlers, "ax", @progbits

// The data segment, for the handlers, which DOS enters with its own DS.
        .globl  dos_data_segment
dos_data_segment:
        .word   0

// INT 23h (Ctrl-C): the run time ends the run with exit code 255, after the
// program's end rescue. DOS has put the program's own stack back.
        .globl  dos_break_handler
dos_break_handler:
        movw    %cs:dos_data_segment, %ax
        movw    %ax, %ds
        movw    %ax, %es
        cld
        movzwl  %sp, %esp
        andl    $0xFFFC, %esp
        calll   dos_break

// INT 24h (critical error): no prompt. The code in DI's low byte is kept for
// the failing call's wrapper, and DOS is told to fail the call (AL = 3).
        .globl  dos_critical_handler
dos_critical_handler:
        pushw   %ds
        movw    %cs:dos_data_segment, %ds
        movw    %di, %ax
        movb    %al, dos_critical_code
        movb    $1, dos_critical_pending
        popw    %ds
        movb    $3, %al
        iret

        .section .note.GNU-stack, "", @progbits
