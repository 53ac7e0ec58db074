/* A .COM program in two segments. DOS loads the file at offset 0x100 of the
   program's segment, behind the program segment prefix, and enters with CS =
   DS = ES = SS = that segment; the start-up then points DS, ES and SS at the
   data segment, which begins a paragraph below the image's initialised data:

     code segment (CS, the PSP's)   0x0000 PSP, 0x0100 .text, padded to 16
     data segment (DS = ES = SS)    0x0000 the code's last paragraph (no
                                    object has offset 0: a null pointer is
                                    never an object's address), 0x0010
                                    .rodata, .data, .bss up to _end; the
                                    stack (4 KB unless the program asks
                                    for more) up to dos_stack_top; above it
                                    the environment's copy

   The data's load addresses follow the code's in the file; their run
   addresses are offsets in the data segment. The heap begins at the
   paragraph above the environment's copy (dos_program.cpp). The ELF output
   is turned into the flat file by objcopy (ld's binary output would skip
   --gc-sections). */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The stack's size: sfx_add_program's DOS_STACK (--defsym), or 4 KB. */
PROVIDE(dos_stack_size = 0x1000);
/* The most a program's .bss may reach: the stack must end within the data
   segment. What lies between _end and here is the room the program may
   still grow by, and the environment's copy shares it. */
dos_stack_floor = 0x10000 - dos_stack_size;
/* The most the file may hold, behind the PSP: code and initialised data
   (65,024 bytes, the largest COM program). */
dos_image_limit = 0xFF00;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.startup))
        *(.text .text.*)
        . = ALIGN(16);
    }
    dos_code_end = .;

    .rodata 0x10 : AT(dos_code_end) { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    /* Collected only to be refused below: the start-up runs no constructors,
       and a flat image has no dynamic linking. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    .got : { *(.got .got.plt .igot .igot.plt) }
    .plt : { *(.plt .iplt) }
    .rel : { *(.rel.* .rela.*) }
    dos_image_end = LOADADDR(.rel) + SIZEOF(.rel);
    .bss (NOLOAD) : {
        dos_bss_start = .;
        *(.bss .bss.* COMMON)
        dos_bss_end = .;
    }
    _end = .;
    dos_stack_top = ALIGN(_end, 16) + dos_stack_size;

    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr)
        *(.fini_array .fini_array.* .dtors .dtors.*)
    }
}

/* The data segment, in paragraphs above the code segment, and the part of
   it up to the stack's top. */
dos_data_paragraphs = (LOADADDR(.rodata) - ADDR(.rodata)) / 16;
dos_stack_paragraphs = dos_stack_top / 16;

/* DOSBox would not fault on offsets past 64 KB, a real 386 would: these are
   the only guards. */
ASSERT(dos_image_end <= dos_image_limit, "program too large: code and initialised data must end at 0xFF00 (a COM file of 65,024 bytes)")
ASSERT(ALIGN(_end, 16) <= dos_stack_floor, "program data too large: .rodata, .data and .bss must end at dos_stack_floor to leave the stack its room")
ASSERT((LOADADDR(.rodata) - ADDR(.rodata)) % 16 == 0 && LOADADDR(.data) - ADDR(.data) == LOADADDR(.rodata) - ADDR(.rodata), "the initialised data must lie in the file where the data segment finds it")
ASSERT(dos_stack_size % 16 == 0 && dos_stack_size >= 0x1000 && dos_stack_size <= 0x8000, "DOS_STACK: 4 KB to 32 KB, in paragraphs")
ASSERT(SIZEOF(.init_array) == 0, "global constructors are not run on DOS: make the object constant-initialised")
ASSERT(SIZEOF(.got) + SIZEOF(.plt) + SIZEOF(.rel) == 0, "position-independent code or dynamic symbols in a flat image")
