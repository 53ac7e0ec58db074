; COUNT21 REPORT PROGRAM [TAIL]: runs PROGRAM (a full name, e.g.
; D:\SFXPROBE.COM) with the rest of the command line as its tail, counting
; every INT 21h call made while it runs, then writes the counts to the file
; REPORT:
;
;       TOTAL n
;       AH xx n         one line for each function called, in order of AH
;       EXIT n          the program's exit code (4Dh)
;
; The count includes exactly one call of COUNT21's own: the start of the
; program (AH 4B). Nothing else of COUNT21 is counted: the counter is armed
; right before that call and disarmed as soon as it returns. The hook stays
; in the chain only while the program runs; the old vector is put back
; before the report is written.
;
; Exit code: the program's, 254 when PROGRAM could not be started (the
; report then says "EXEC FAILED n" with DOS's code), 255 when the command
; line or the report file fails.
;
; Build: nasm -f bin -o COUNT21.COM count21.asm

        bits    16
        org     100h

start:  cld
        mov     sp, stack_top
        mov     di, zeroed              ; a COM file brings no zeroed data
        mov     cx, zeroed_end - zeroed
        xor     al, al
        rep     stosb
        mov     ah, 4Ah                 ; keep only this program's memory
        mov     bx, stack_top + 15
        shr     bx, 4
        int     21h                     ; ES = PSP at start
        jc      fail

        mov     si, 81h
        call    skip_blanks
        mov     di, report_name
        call    copy_word
        jz      fail
        call    skip_blanks
        mov     di, program_name
        call    copy_word
        jz      fail

        ; The child's tail: everything behind its name, up to the CR.
        mov     di, child_tail + 1
        xor     cx, cx
.tail:  lodsb
        cmp     al, 0Dh
        je      .tail_end
        stosb
        inc     cx
        jmp     .tail
.tail_end:
        stosb
        mov     [child_tail], cl
        mov     [params + 4], cs
        mov     [params + 8], cs
        mov     [params + 12], cs

        mov     ax, 3521h
        int     21h
        mov     [old21], bx
        mov     [old21 + 2], es
        mov     ax, 2521h
        mov     dx, hook
        int     21h

        mov     [saved_sp], sp
        mov     [saved_ss], ss
        push    cs
        pop     es
        mov     bx, params
        mov     dx, program_name
        mov     ax, 4B00h
        mov     byte [armed], 1
        int     21h
        mov     byte [cs:armed], 0      ; before anything else can call DOS
        cli                             ; DOS 2.x keeps no register but CS:IP
        mov     ss, [cs:saved_ss]
        mov     sp, [cs:saved_sp]
        sti
        push    cs
        pop     ds
        push    cs
        pop     es
        mov     [exec_error], ax
        mov     byte [exec_failed], 0
        jnc     .unhook
        mov     byte [exec_failed], 1
.unhook:
        push    ds
        lds     dx, [old21]
        mov     ax, 2521h
        int     21h
        pop     ds

        mov     ah, 4Dh
        int     21h
        mov     [child_code], al

        mov     dx, report_name
        mov     ah, 3Ch
        xor     cx, cx
        int     21h
        jc      fail
        mov     [report], ax

        mov     si, text_total
        call    put_text
        mov     ax, [total]
        mov     dx, [total + 2]
        call    put_number
        call    put_newline
        xor     bx, bx                  ; AH value
.each:  mov     si, bx
        shl     si, 2
        mov     ax, [counts + si]
        mov     dx, [counts + si + 2]
        mov     cx, ax
        or      cx, dx
        jz      .next
        push    ax
        push    dx
        mov     si, text_ah
        call    put_text
        mov     al, bl
        call    put_hex
        mov     al, ' '
        call    put_char
        pop     dx
        pop     ax
        call    put_number
        call    put_newline
.next:  inc     bx
        cmp     bx, 256
        jb      .each

        cmp     byte [exec_failed], 0
        je      .exit_line
        mov     si, text_failed
        call    put_text
        mov     ax, [exec_error]
        xor     dx, dx
        call    put_number
        call    put_newline
        call    flush
        mov     ax, 4CFEh
        int     21h
.exit_line:
        mov     si, text_exit
        call    put_text
        mov     al, [child_code]
        xor     ah, ah
        xor     dx, dx
        call    put_number
        call    put_newline
        call    flush
        mov     ah, 4Ch
        mov     al, [child_code]
        int     21h

fail:   mov     ax, 4CFFh
        int     21h

; The hook: counts the call when armed, then goes on to DOS as if it had
; never been here (flags and every register as they came).
hook:   pushf
        cmp     byte [cs:armed], 0
        je      .chain
        push    bx
        add     word [cs:total], 1
        adc     word [cs:total + 2], 0
        mov     bl, ah
        xor     bh, bh
        shl     bx, 2
        add     word [cs:counts + bx], 1
        adc     word [cs:counts + bx + 2], 0
        pop     bx
.chain: popf
        jmp     far [cs:old21]

; SI at the first character that is not a blank.
skip_blanks:
        lodsb
        cmp     al, ' '
        je      skip_blanks
        cmp     al, 9
        je      skip_blanks
        dec     si
        ret

; Copies the word at SI to DI as an ASCIZ name; SI stays at the blank or
; CR behind it. ZF set when the word is empty.
copy_word:
        push    di
.copy:  lodsb
        cmp     al, ' '
        jbe     .end
        stosb
        jmp     .copy
.end:   dec     si
        mov     byte [di], 0
        pop     ax
        cmp     di, ax
        ret

; Output through a small buffer.
put_text:
        lodsb
        or      al, al
        jz      .done
        call    put_char
        jmp     put_text
.done:  ret

put_newline:
        mov     al, 0Dh
        call    put_char
        mov     al, 0Ah
        jmp     put_char

put_char:
        push    di
        mov     di, [out_used]
        mov     [out_buffer + di], al
        inc     di
        mov     [out_used], di
        pop     di
        cmp     word [out_used], OUT_SIZE
        jb      .done
        call    flush
.done:  ret

flush:  push    ax
        push    bx
        push    cx
        push    dx
        mov     ah, 40h
        mov     bx, [report]
        mov     cx, [out_used]
        mov     dx, out_buffer
        int     21h
        jc      fail
        cmp     ax, cx
        jne     fail
        mov     word [out_used], 0
        pop     dx
        pop     cx
        pop     bx
        pop     ax
        ret

; AL as two hex digits.
put_hex:
        push    ax
        shr     al, 4
        call    .digit
        pop     ax
        and     al, 0Fh
.digit: add     al, '0'
        cmp     al, '9'
        jbe     put_char
        add     al, 'A' - '9' - 1
        jmp     put_char

; DX:AX in decimal.
put_number:
        push    bx
        push    cx
        xor     cx, cx                  ; digits pushed
        mov     bx, 10
.divide:
        push    ax                      ; DX:AX / 10, high half first
        mov     ax, dx
        xor     dx, dx
        div     bx
        mov     di, ax                  ; high quotient
        pop     ax
        div     bx                      ; DX remainder from the high half
        push    dx                      ; the digit
        inc     cx
        mov     dx, di
        mov     si, ax
        or      si, dx
        jnz     .divide
.put:   pop     ax
        add     al, '0'
        call    put_char
        loop    .put
        pop     cx
        pop     bx
        ret

text_total:     db "TOTAL ", 0
text_ah:        db "AH ", 0
text_exit:      db "EXIT ", 0
text_failed:    db "EXEC FAILED ", 0

blank_fcb:      db 0, "           ", 0, 0, 0, 0
params:         dw 0                    ; the environment: a copy of ours
                dw child_tail, 0
                dw blank_fcb, 0
                dw blank_fcb, 0

OUT_SIZE        equ 128

        section .bss
        align   2
zeroed:
armed:          resb 1
exec_failed:    resb 1
child_code:     resb 1
                resb 1
old21:          resd 1
total:          resd 1
counts:         resd 256
saved_sp:       resw 1
saved_ss:       resw 1
exec_error:     resw 1
report:         resw 1
out_used:       resw 1
zeroed_end:
report_name:    resb 128
program_name:   resb 128
out_buffer:     resb OUT_SIZE
child_tail:     resb 130
stack:          resb 512
stack_top:
