; TIMER.COM PROGRAM [PARAMETERS]: runs PROGRAM (a full name with its
; extension) with the parameters and writes to TIME.BIN the BIOS timer
; ticks (0040:006C, 18.2 a second) that it took, as a 32-bit number.
        bits 16
        cpu 8086
        org 100h
        mov sp, stack_top
        mov ah, 4Ah                     ; keep 4 KB, the rest for PROGRAM
        mov bx, 100h
        int 21h
        mov si, 81h
skip:   lodsb                           ; the program's name
        cmp al, ' '
        je skip
        dec si
        mov di, path
name:   lodsb
        cmp al, ' '
        jbe named
        stosb
        jmp name
named:  mov byte [di], 0
        dec si                          ; the rest of the tail, from its blank
        mov di, tail + 1
        xor cx, cx
rest:   lodsb
        stosb
        cmp al, 13
        je tailed
        inc cx
        jmp rest
tailed: mov [tail], cl
        mov [pb+4], cs
        mov [pb+8], cs
        mov [pb+12], cs
        call ticks
        mov [start], ax
        mov [start+2], dx
        mov dx, path
        mov bx, pb
        mov ax, 4B00h
        int 21h
        push cs
        pop ds
        call ticks
        sub ax, [start]
        sbb dx, [start+2]
        mov [start], ax
        mov [start+2], dx
        mov ah, 3Ch
        xor cx, cx
        mov dx, out
        int 21h
        mov bx, ax
        mov ah, 40h
        mov cx, 4
        mov dx, start
        int 21h
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h
ticks:  push ds
        xor ax, ax
        mov ds, ax
        mov ax, [46Ch]
        mov dx, [46Eh]
        pop ds
        ret
pb:     dw 0, tail, 0, 5Ch, 0, 6Ch, 0
out:    db "TIME.BIN", 0
start:  dd 0
tail:   times 130 db 0
path:   times 80 db 0
        times 256 db 0
stack_top:
