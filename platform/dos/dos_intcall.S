// The one way into DOS and the BIOS once the program runs (only the
// processor check in dos_startup.S, 8086 code before any of this may run,
// calls INT 21h on its own): dos_intcall(number, struct Registers*) loads
// AX, BX, CX, DX, SI, DI, DS and ES from the record, issues INT number and
// stores all of them and the flags back. A segment field of 0 stands for
// the program's own. EBX, ESI, EDI, EBP, DS and ES are the caller's again
// afterwards: some BIOSes lose BP, SI and DI while they scroll.
//
// The interrupt number is written into the INT instruction itself, as
// Linux's boot code does for its intcall; the jump after the write makes a
// processor that has fetched the old byte fetch it again.
//
// The record is addressed through BP, that is through SS, which stays the
// program's data segment while DS and ES hold the caller's values. DOS 2.x
// keeps no register across a program start (4B00h), not even SS:SP, so
// SS:ESP is taken back from variables in the code segment after every call,
// and the results pass through variables there too: CS is the one segment
// register known to be the program's once the interrupt returns.
//
// Record layout (dos_internal.h): ax 0, bx 2, cx 4, dx 6, si 8, di 10,
// ds 12, es 14, flags 16.

        .code16
        .section .text.dos_intcall, "ax", @progbits
        .globl  dos_intcall
dos_intcall:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movb    20(%esp), %al           // the interrupt number
        cmpb    %al, %cs:int_number
        je      3f
        movb    %al, %cs:int_number
        jmp     3f
3:      movl    24(%esp), %ebp          // the record (a near address)
        pushw   %ds
        pushw   %es
        pushl   %ebp
        movl    %esp, %cs:saved_esp
        movw    %ss, %cs:saved_ss
        movw    14(%bp), %ax
        testw   %ax, %ax
        jz      1f
        movw    %ax, %es
1:      movw    0(%bp), %ax
        movw    2(%bp), %bx
        movw    4(%bp), %cx
        movw    6(%bp), %dx
        movw    8(%bp), %si
        movw    10(%bp), %di
        pushw   %ax
        movw    12(%bp), %ax
        testw   %ax, %ax
        jz      2f
        movw    %ax, %ds                // last: the record is read through SS
2:      popw    %ax
        .byte   0xCD                    // INT
int_number:
        .byte   0x21
        movw    %ax, %cs:out_ax
        lahf                            // carry and the others, without the stack
        movb    %ah, %cs:out_flags
        movw    %ds, %cs:out_ds
        movw    %es, %cs:out_es
        cli
        movw    %cs:saved_ss, %ss
        movl    %cs:saved_esp, %esp
        sti
        popl    %ebp
        movw    %cs:out_ax, %ax
        movw    %ax, 0(%bp)
        movw    %bx, 2(%bp)
        movw    %cx, 4(%bp)
        movw    %dx, 6(%bp)
        movw    %si, 8(%bp)
        movw    %di, 10(%bp)
        movw    %cs:out_ds, %ax
        movw    %ax, 12(%bp)
        movw    %cs:out_es, %ax
        movw    %ax, 14(%bp)
        movw    %cs:out_flags, %ax
        movw    %ax, 16(%bp)
        popw    %es
        popw    %ds
        cld
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

// In the code segment, beside the code that reads them.
        .balign 4
saved_esp:  .long 0
saved_ss:   .word 0
out_ax:     .word 0
out_flags:  .word 0                 // the low byte: SF ZF - AF - PF - CF
out_ds:     .word 0
out_es:     .word 0

        .section .note.GNU-stack, "", @progbits
