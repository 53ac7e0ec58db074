; TICKS.COM: writes the BIOS timer tick count (0040:006C, 18.2 a second, as
; DOSBox advances it in emulated time) in hex and a line end to standard
; output, for timing what runs between two calls.
cpu 8086
org 100h
        push ds
        xor ax, ax
        mov ds, ax
        mov bx, [046Ch]
        mov cx, [046Eh]
        pop ds
        mov ax, cx
        call hex16
        mov ax, bx
        call hex16
        mov dl, 13
        call putc
        mov dl, 10
        call putc
        mov ax, 4C00h
        int 21h
hex16:  mov si, 4
.next:  mov dl, ah
        shr dl, 1
        shr dl, 1
        shr dl, 1
        shr dl, 1
        add dl, '0'
        cmp dl, '9'
        jbe .digit
        add dl, 'A' - '9' - 1
.digit: push ax
        call putc
        pop ax
        shl ax, 1
        shl ax, 1
        shl ax, 1
        shl ax, 1
        dec si
        jnz .next
        ret
putc:   push ax
        mov ah, 2
        int 21h
        pop ax
        ret
