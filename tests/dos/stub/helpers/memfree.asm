; MEMFREE.COM: writes the memory it was given, in paragraphs, as two bytes
; to MEM.BIN in the current folder: a COM program gets the largest free
; block, from its PSP to the segment at PSP:0002.
        bits 16
        cpu 8086
        org 100h
        mov ax, [2]
        mov bx, cs
        sub ax, bx
        mov [size], ax
        mov ah, 3Ch
        xor cx, cx
        mov dx, name
        int 21h
        jc fail
        mov bx, ax
        mov ah, 40h
        mov cx, 2
        mov dx, size
        int 21h
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h
fail:   mov ax, 4C01h
        int 21h
name:   db "MEM.BIN", 0
size:   dw 0
