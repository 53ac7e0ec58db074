; FREEMEM.COM: writes to FREEMEM.TXT in the current folder how many bytes
; the program's memory block holds, from its program segment prefix to the
; end of the block (PSP word 2), in decimal and a line end. A COM program,
; as LHARC.EXE is, gets the largest free block: put in the archiver's place
; (named LHARC.EXE), it tells what the archiver would have. Exit code 0, or
; 1 when the file cannot be written.
cpu 8086
org 100h
        mov     ax, [2]                 ; end of the block, a segment
        mov     bx, cs
        sub     ax, bx                  ; paragraphs from the PSP on
        mov     cx, 16
        mul     cx                      ; DX:AX bytes
        mov     di, text_end
        mov     byte [di], 13
        mov     byte [di+1], 10
.digit: ; DX:AX / 10, remainder to the text, from the right
        mov     bx, ax
        mov     ax, dx
        xor     dx, dx
        div     word [ten]
        mov     si, ax                  ; high quotient
        mov     ax, bx
        div     word [ten]              ; DX remainder, AX low quotient
        dec     di
        add     dl, '0'
        mov     [di], dl
        mov     dx, si
        mov     bx, ax
        or      bx, dx
        jnz     .digit
        push    di
        mov     ah, 3Ch                 ; create FREEMEM.TXT
        xor     cx, cx
        mov     dx, file_name
        int     21h
        pop     dx
        jc      .fail
        mov     bx, ax
        mov     cx, text_end + 2
        sub     cx, dx
        mov     ah, 40h
        int     21h
        jc      .fail
        mov     ah, 3Eh
        int     21h
        mov     ax, 4C00h
        int     21h
.fail:  mov     ax, 4C01h
        int     21h

ten:    dw      10
file_name:
        db      "FREEMEM.TXT", 0
text:   times 12 db 0
text_end:
        db      0, 0
