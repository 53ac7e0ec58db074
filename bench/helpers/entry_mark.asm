; Written over a real program's entry by bench/unpack_timing.py: creates
; RAN.TXT in the current folder and ends, so that a run of the program
; costs its load and these few instructions, and a packed form of it the
; unpacking besides. Position-independent 8086 code: it finds its own name
; through the return address of a call.
        bits 16
        cpu 8086
        call here
here:   pop dx
        add dx, name - here
        push cs
        pop ds
        mov ah, 3Ch
        xor cx, cx
        int 21h
        jc done
        mov bx, ax
        mov ah, 3Eh
        int 21h
done:   mov ax, 4C00h
        int 21h
name:   db "RAN.TXT", 0
