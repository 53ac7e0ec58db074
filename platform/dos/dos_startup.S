// Entry of every .COM program, and the Ctrl-C and critical-error handlers.
// DOS enters at CS:0100 with CS = DS = ES = SS = the PSP and SP near FFFEh.

        .code16gcc
        .section .startup, "ax", @progbits
        .globl  _start
_start:
        movzwl  %sp, %esp               // DOS promises nothing about the high half
        andl    $0xFFFC, %esp
        cld
        // DOS does not clear the memory behind the image: stale bytes of an
        // earlier program sit there.
        movw    $dos_bss_start, %di
        movw    $dos_bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        calll   dos_main                // never returns

// Both handlers run 16-bit code: under .code16gcc `iret` would stay 16-bit
// but the other stack operations would not.
        .code16
        .section .text.dos_handlers, "ax", @progbits

// INT 23h (Ctrl-C): the run time ends the run with exit code 255, after the
// program's end rescue. DOS has put the program's own stack back.
        .globl  dos_break_handler
dos_break_handler:
        movw    %cs, %ax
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
        movw    %di, %ax
        movb    %al, %cs:dos_critical_code
        movb    $1, %cs:dos_critical_pending
        movb    $3, %al
        iret

        .section .note.GNU-stack, "", @progbits
