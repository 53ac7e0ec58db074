; SCRDUMP NAME: writes the 80 x 25 text screen (B800:0000, 4000 bytes of
; character and attribute) to the file NAME, for tests that read what a
; program left on the screen. Writes nothing to the screen itself.
; Exit code 0, or 1 when the file cannot be written.
;
; Build: nasm -f bin -o SCRDUMP.COM scrdump.asm

        bits    16
        org     100h

SCREEN  equ     0B800h
CELLS   equ     80 * 25 * 2

start:  cld
        mov     si, 81h                 ; the command tail
.skip:  lodsb
        cmp     al, ' '
        je      .skip
        cmp     al, 9
        je      .skip
        cmp     al, 0Dh
        je      fail                    ; no name given
        lea     dx, [si-1]              ; the name starts here
.name:  lodsb
        cmp     al, ' '
        jbe     .end
        jmp     .name
.end:   mov     byte [si-1], 0          ; ASCIZ in place

        mov     ah, 3Ch                 ; create, normal attribute
        xor     cx, cx
        int     21h
        jc      fail
        mov     bx, ax

        push    ds
        mov     ax, SCREEN
        mov     ds, ax
        xor     dx, dx
        mov     cx, CELLS
        mov     ah, 40h
        int     21h
        pop     ds
        jc      fail
        cmp     ax, CELLS
        jne     fail

        mov     ah, 3Eh
        int     21h
        jc      fail
        mov     ax, 4C00h
        int     21h

fail:   mov     ax, 4C01h
        int     21h
