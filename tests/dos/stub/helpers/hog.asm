; HOG.COM KB PROGRAM: leaves about KB kilobytes (two digits) of memory free,
; then runs PROGRAM (no parameters) and ends with its exit code.
        bits 16
        cpu 8086
        org 100h
        mov sp, stack_top
        mov ah, 4Ah                     ; keep 4 KB
        mov bx, 100h
        int 21h
        mov al, [82h]                   ; the KB: two digits
        sub al, '0'
        mov bl, 10
        mul bl
        add al, [83h]
        sub al, '0'
        mov cl, 6
        shl ax, cl                      ; paragraphs to leave
        mov [leave], ax
        mov ah, 48h
        mov bx, 0FFFFh
        int 21h                         ; bx = the largest block
        sub bx, [leave]
        jbe run
        mov ah, 48h
        int 21h
run:    mov si, 85h                     ; the program's name after "NN "
        mov di, path
copy:   lodsb
        cmp al, 13
        je done
        stosb
        jmp copy
done:   mov byte [di], 0
        mov [pb+4], cs
        mov [pb+8], cs
        mov [pb+12], cs
        mov dx, path
        mov bx, pb
        mov ax, 4B00h
        int 21h
        mov al, 0FFh
        jc quit
        mov ah, 4Dh
        int 21h
quit:   mov ah, 4Ch
        int 21h
pb:     dw 0, tail, 0, 5Ch, 0, 6Ch, 0
tail:   db 0, 13
leave:  dw 0
path:   times 80 db 0
        times 256 db 0
stack_top:
