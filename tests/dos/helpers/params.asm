; PARAMS.COM: writes the command tail it was started with to PARAMS.TXT,
; proving that a launcher ran it and with which parameters.
        bits 16
        org 100h
start:
        mov ah, 3Ch             ; create PARAMS.TXT
        xor cx, cx
        mov dx, name
        int 21h
        jc fail
        mov bx, ax
        mov ah, 40h             ; write the tail: count at 80h, text from 81h
        xor ch, ch
        mov cl, [80h]
        mov dx, 81h
        int 21h
        jc fail
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h
fail:
        mov ax, 4C01h
        int 21h
name:   db "PARAMS.TXT", 0
