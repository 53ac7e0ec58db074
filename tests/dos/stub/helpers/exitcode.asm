; EXITCODE.COM: stands in for the command interpreter and ends with the
; exit code in the byte at offset 3 of the file (patched by the tests).
        bits 16
        cpu 8086
        org 100h
        jmp short go
code:   db 42
go:     mov al, [code]
        mov ah, 4Ch
        int 21h
