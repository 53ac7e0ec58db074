/* A .COM program: one segment for code, data, .bss and stack; DOS loads the
   file at offset 0x100, behind the program segment prefix. The ELF output is
   turned into the flat file by objcopy (ld's binary output would skip
   --gc-sections). */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The program segment prefix, at offset 0 of the same segment. */
dos_psp = 0;
/* The stack's own 4 KB at the top of the segment: between _end and here lies
   what the program keeps above its .bss (the environment's copy). */
dos_stack_floor = 0xF000;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.startup))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    /* Collected only to be refused below: the start-up runs no constructors,
       and a flat image has no dynamic linking. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    .got : { *(.got .got.plt .igot .igot.plt) }
    .plt : { *(.plt .iplt) }
    .rel : { *(.rel.* .rela.*) }
    .bss (NOLOAD) : {
        dos_bss_start = .;
        *(.bss .bss.* COMMON)
        dos_bss_end = .;
    }
    _end = .;

    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr)
        *(.fini_array .fini_array.* .dtors .dtors.*)
    }
}

/* The stack grows down from the top of the segment; DOSBox would not fault
   on offsets past 64 KB, a real 386 would. */
ASSERT(_end <= dos_stack_floor, "program too large: code, data and .bss must end at 0xF000 to leave 4 KB of stack")
ASSERT(SIZEOF(.init_array) == 0, "global constructors are not run on DOS: make the object constant-initialised")
ASSERT(SIZEOF(.got) + SIZEOF(.plt) + SIZEOF(.rel) == 0, "position-independent code or dynamic symbols in a flat image")
