; VEC24.COM: writes the INT 24h vector as it finds it, SSSS:OOOO and a
; line end, to standard output: the critical-error handler that a program
; started by the self-extractor's batch gets.
        bits 16
        cpu 8086
        org 100h
        mov ax, 3524h
        int 21h                         ; es:bx = the handler
        mov di, line
        mov ax, es
        call hex4
        inc di                          ; the ':'
        mov ax, bx
        call hex4
        mov dx, line
        mov ah, 9
        int 21h
        mov ax, 4C00h
        int 21h

; hex4: ax as four hex digits at di, di behind them
hex4:   mov cx, 4
.digit: push cx
        mov cl, 4
        rol ax, cl
        pop cx
        push ax
        and al, 0Fh
        add al, '0'
        cmp al, '9'
        jbe .put
        add al, 'A' - '0' - 10
.put:   mov [di], al
        inc di
        pop ax
        loop .digit
        ret

line    db '0000:0000', 13, 10, '$'
