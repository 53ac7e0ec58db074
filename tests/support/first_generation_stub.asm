; Self-extractor stub: unpacks the level-0 LZH archive appended to its own
; file, then runs the batch named at offset 98 through COMSPEC.
;
; The same 1290 bytes serve two file forms:
;   COM: stub, archive at file offset 1290
;   EXE: 32-byte header (CS:IP = FFF0:0100, SS:SP = FFF0:FFFE), stub,
;        archive at file offset 1322
; Either way the image sits at PSP:0100 with CS = DS = ES = SS = PSP.
;
; Exit codes: 0 done, 1 CRC error or member data cut short, 2 own file
; unreadable / no archive / bad header, 3 cannot create or write a member,
; 4 COMSPEC missing or the batch could not be started.  A member that fails
; is erased and the run stops there, without the batch: the batch should
; not run on a half-unpacked set.
;
; The stub never holds a complete method id ("-l" + two letters + "-") in
; its bytes: archive scanners look for those to find the archive behind us.
;
; Build: nasm -f bin -o sfxstub.bin sfxstub.asm

        bits    16
        cpu     186
        org     100h

STUBSZ  equ     1290            ; the archive follows at this file offset (COM)
EXEHDR  equ     32              ; ... and this much later in the EXE form
RBSZ    equ     8192
WBSZ    equ     8192

start:  jmp     main

; --- data that fits in front of the fixed fields ---
; messages used by die/abort start with the exit code
msg_x      db 'Extracting ',0
msg_unsafe db 'Unsafe name: ',0
msg_meth   db 'Unsupported: ',0
msg_crc    db 1,'CRC error: ',0
msg_write  db 3,'Cannot write: ',0
s_crlf     db 13,10,0
s_comspec  db 'COMSPEC='        ; compared with a count, no terminator

        times 98-($-$$) db 0
batname db 'VEDERAZO.BAT',0     ; the archiver may patch this 13-byte field
msg_noarc  db 2,'No archive',0
        times 130-($-$$) db 0
        times 13 db 0           ; reserved field, must stay zero

main:   cld
        mov     ax,cs
        mov     ds,ax
        mov     es,ax

        ; our own full path follows the environment strings and a count word
        mov     es,[2Ch]
        xor     di,di
        xor     al,al
        mov     cx,-1
.env:   cmp     byte [es:di],0
        je      .envend
        repne   scasb
        jmp     .env
.envend:
        lea     dx,[di+3]
        push    ds
        push    es
        pop     ds
        mov     ax,3D00h
        int     21h
        pop     ds
        push    cs
        pop     es
        mov     si,msg_noself
        jc      die
        mov     [inh],ax

        ; the archive follows the stub: at 1290 in the COM form, 1322 behind
        ; the EXE header; the file's own first bytes tell the forms apart
        ; (in the EXE form 1290 is the stub's zero padding, which would
        ; pass for an empty archive)
        xor     dx,dx
        call    probe
        mov     dx,STUBSZ
        cmp     word [hdr],'MZ'
        jne     .at
        add     dx,EXEHDR
.at:    call    probe
        je      .found
        test    ax,ax
        jz      .noarc
        cmp     byte [hdr],0            ; a lone end marker: empty archive
        je      .found
.noarc: mov     si,msg_noarc
        jmp     die
.found: mov     [pos],dx
        xor     ax,ax
        mov     [pos+2],ax

; ---- one member per round ----
next:   mov     dx,[pos]
        mov     cx,[pos+2]
        call    seek
        mov     dx,hdr
        mov     cx,2
        call    rd
        test    ax,ax
        jz      .fin                    ; no end marker: take EOF as the end
        mov     cl,[hdr]
        jcxz    .fin                    ; ch is 0: cx was 2
        cmp     ax,2                    ; the checksum byte too
        jb      .bad
        mov     dx,hdr+2
        call    rd
        cmp     ax,cx
        jne     .bad
        mov     si,hdr+2
        xor     bl,bl
.ck:    lodsb
        add     bl,al
        loop    .ck
        cmp     bl,[hdr+1]
        je      .ckok
.bad:   jmp     damaged
.fin:   jmp     done
.ckok:
        mov     al,[hdr]
        xor     ah,ah
        mov     cl,[hdr+21]
        mov     bx,cx
        add     bx,22
        cmp     ax,bx                   ; the name and CRC must fit in H
        jb      .bad

        ; next header: start + 2 + H + packed size (H covers any extra bytes)
        inc     ax
        inc     ax
        mov     dx,[hdr+9]
        add     ax,[hdr+7]
        adc     dx,0
        add     [pos],ax
        adc     [pos+2],dx

        ; copy the name; a drive, a folder, ".." or a control byte would let
        ; a member land outside the current directory, so those are skipped
        mov     si,hdr+22
        mov     di,namebuf
        mov     bl,1
        jcxz    .nmend
        dec     bx
        xor     ah,ah
.nm:    lodsb
        stosb
        cmp     al,' '
        jb      .uns
        cmp     al,':'
        je      .uns
        cmp     al,'\'
        je      .uns
        cmp     al,'/'
        je      .uns
        cmp     al,'.'
        jne     .nmok
        cmp     ah,al
        jne     .nmok
.uns:   mov     bl,1
.nmok:  mov     ah,al
        loop    .nm
.nmend: mov     byte [di],0
        lodsw
        mov     [hcrc],ax

        mov     si,msg_unsafe
        test    bl,bl
        jnz     skip
        mov     si,msg_meth
        cmp     byte [hdr+20],0         ; other levels lay out data differently
        jne     skip
        cmp     word [hdr+2],'-l'
        jne     skip
        cmp     byte [hdr+6],'-'
        jne     skip
        mov     ax,[hdr+4]
        xor     bp,bp                   ; bp = 0 stored, 1 LZSS
        cmp     ax,'h0'
        je      extract
        cmp     ax,'z4'
        je      extract
        inc     bp
        cmp     ax,'z5'
        je      extract
skip:   call    sayname
        jmp     next

extract:
        mov     si,msg_x
        call    sayname
        mov     dx,namebuf
        xor     cx,cx
        mov     ah,3Ch
        int     21h
        mov     si,msg_write
        jc      die_name
        mov     [outh],ax
        mov     si,hdr+11
        mov     di,rem
        movsw
        movsw
        xor     ax,ax
        mov     [crc],ax
        mov     ax,rbuf
        mov     [ipos],ax
        mov     [ilim],ax
        mov     word [wptr],wbuf
        mov     word [rpos],4096-18

        call    remz
        jz      .end
        test    bp,bp
        jnz     lz5
.st:    call    getbyte
        call    putbyte
        jnz     .st
        jmp     .end

lz5:    ; other encoders refer to the preset ring contents: build them
        mov     di,ring
        xor     ax,ax
.p1:    mov     cx,13
        rep     stosb
        inc     al
        jnz     .p1
.p2:    stosb
        inc     al
        jnz     .p2
        dec     ax
.p3:    stosb
        sub     al,1
        jnc     .p3
        inc     ax
        mov     cx,256                  ; 128 zeros, 110 blanks, 18 zeros
        rep     stosb
        mov     di,ring+4096-18-110
        mov     al,' '
        mov     cl,110
        rep     stosb

        xor     dx,dx                   ; dh bit 0: flag bits left
.lp:    shr     dx,1
        test    dh,1
        jnz     .hv
        call    getbyte
        mov     dl,al
        mov     dh,0FFh
.hv:    test    dl,1
        jz      .match
        call    getbyte
        call    putbyte
        jnz     .lp
        jmp     extract.end
.match: call    getbyte
        mov     bl,al
        call    getbyte
        mov     bh,al
        shr     bh,4                    ; bx = absolute ring position
        and     ax,0Fh
        add     al,3
        xchg    cx,ax
.cp:    mov     al,[ring+bx]
        inc     bx
        and     bh,0Fh
        call    putbyte
        loopnz  .cp
        jnz     .lp

extract.end:
        call    flush
        mov     bx,[outh]
        mov     cx,[hdr+15]
        mov     dx,[hdr+17]
        mov     ax,5701h
        int     21h
        mov     ax,[crc]
        cmp     ax,[hcrc]
        mov     si,msg_crc
        jne     abort
        mov     bx,[outh]
        mov     ah,3Eh
        int     21h
        jmp     next

; ---- all members done: run the batch ----
done:   mov     bx,[inh]
        mov     ah,3Eh
        int     21h

        mov     di,tail+1
        mov     ax,' /'
        stosw
        mov     ax,'C '
        stosw
        mov     si,batname
        mov     cx,13
.bn:    lodsb
        cmp     al,' '
        jbe     .bnend
        stosb
        loop    .bn
.bnend: mov     byte [di],13
        xchg    ax,di
        sub     ax,tail+1
        mov     [tail],al
        cmp     al,4
        je      quit                    ; blank field: no batch to run

        mov     es,[2Ch]
        xor     di,di
.cs:    cmp     byte [es:di],0
        je      .nocs
        mov     si,s_comspec
        mov     cx,8
        repe    cmpsb
        je      .csfound
        dec     di                      ; back onto the mismatch, maybe the NUL
        xor     al,al
        mov     cx,-1
        repne   scasb
        jmp     .cs
.nocs:  push    cs
        pop     es
        mov     si,msg_nocs
        jmp     die
.csfound:
        mov     dx,di                   ; DS:DX for 4B00h: the value in place
        push    es
        push    cs
        pop     es

        mov     ah,4Ah                  ; free the rest for the child
        mov     bx,1000h
        int     21h
        mov     si,msg_exec
        jc      die
        mov     di,pblock
        xor     ax,ax
        stosw
        mov     ax,tail
        stosw
        mov     ax,cs
        stosw
        mov     ax,5Ch
        stosw
        mov     ax,cs
        stosw
        mov     ax,6Ch
        stosw
        mov     ax,cs
        stosw
        pop     ds
        mov     [cs:savesp],sp          ; DOS 2 loses every register here
        mov     [cs:savess],ss
        mov     bx,pblock
        mov     ax,4B00h
        int     21h
        cli
        mov     ss,[cs:savess]
        mov     sp,[cs:savesp]
        sti
        push    cs
        pop     ds
        push    cs
        pop     es
        mov     si,msg_exec
        jc      die
quit:   mov     ax,4C00h
        int     21h

; ---- helpers ----

; dx = file offset (< 64 KB): read 4 header bytes there.
; Out: ax = bytes read, ZF set when bytes 2,3 are "-l"; dx kept.
probe:  push    dx
        xor     cx,cx
        mov     [hdr+2],cx
        call    seek
        mov     dx,hdr
        mov     cx,4
        call    rd
        pop     dx
        cmp     word [hdr+2],'-l'
        ret

; seek the archive to cx:dx
seek:   mov     bx,[inh]
        mov     ax,4200h
        int     21h
        jc      damaged
        ret

; read cx bytes of the archive to dx; ax = bytes read, cx kept
rd:     mov     bx,[inh]
        mov     ah,3Fh
        int     21h
        jc      damaged
        ret

damaged:
        mov     si,msg_bad
        jmp     die

; next packed byte in al; keeps all other registers
getbyte:
        push    si
        mov     si,[ipos]
        cmp     si,[ilim]
        jne     .have
        pusha
        mov     dx,rbuf
        mov     cx,RBSZ
        call    rd
        test    ax,ax
        jz      .short
        add     ax,dx
        mov     [ilim],ax
        popa
        mov     si,rbuf
.have:  lodsb
        mov     [ipos],si
        pop     si
        ret
.short: mov     si,msg_crc          ; data cut short: it cannot match
        jmp     abort

; output byte al: into the ring and the write buffer; ZF set when the
; member is complete; keeps all registers
putbyte:
        push    bx
        push    di
        mov     bx,[rpos]
        mov     [ring+bx],al
        inc     bx
        and     bh,0Fh
        mov     [rpos],bx
        mov     di,[wptr]
        stosb
        mov     [wptr],di
        cmp     di,wbuf+WBSZ
        jne     .n
        call    flush
.n:     sub     word [rem],1
        sbb     word [rem+2],0
        pop     di
        pop     bx
remz:   cmp     word [rem],0
        jne     .r
        cmp     word [rem+2],0
.r:     ret

; CRC and write out the write buffer; keeps all registers
flush:  pusha
        mov     dx,wbuf
        mov     cx,[wptr]
        mov     [wptr],dx
        sub     cx,dx
        jcxz    .r
        mov     si,dx
        mov     ax,[crc]
        push    cx
.byte:  xor     al,[si]
        inc     si
        mov     bl,8
.bit:   shr     ax,1
        jnc     .nx
        xor     ax,0A001h
.nx:    dec     bl
        jnz     .bit
        loop    .byte
        mov     [crc],ax
        pop     cx
        mov     bx,[outh]
        mov     ah,40h
        int     21h
        jc      .err
        cmp     ax,cx
        je      .r
.err:   mov     si,msg_write
        jmp     abort
.r:     popa
        ret

; a member failed half-way: drop what was written so far, then stop
abort:  mov     bx,[outh]
        mov     ah,3Eh
        int     21h
        mov     dx,namebuf
        mov     ah,41h
        int     21h
; si = exit code byte, then the message; die_name adds the member name
die_name:
        lodsb
        push    ax
        call    sayname
        jmp     exit
die:    lodsb
        push    ax
        call    say
exit:   pop     ax
        mov     ah,4Ch
        int     21h

; print si, then the member name, then a line end
sayname:
        call    puts
        mov     si,namebuf
; print si and a line end
say:    call    puts
        mov     si,s_crlf
puts:   lodsb
        test    al,al
        jz      .r
        mov     dl,al
        mov     ah,2
        int     21h
        jmp     puts
.r:     ret

msg_noself db 2,'Cannot open self',0
msg_bad    db 2,'Bad archive',0
msg_nocs   db 4,'No COMSPEC',0
msg_exec   db 4,'Cannot run batch',0

code_end:
        times STUBSZ-($-$$) db 0

        section .bss
        alignb  2
pos     resd    1               ; file offset of the current header
rem     resd    1               ; bytes of the member still to produce
inh     resw    1
outh    resw    1
crc     resw    1
hcrc    resw    1
ipos    resw    1
ilim    resw    1
wptr    resw    1
rpos    resw    1
savesp  resw    1
savess  resw    1
pblock  resw    7
hdr     resb    260
namebuf resb    260
tail    resb    32
        alignb  16
ring    resb    4096
rbuf    resb    RBSZ
wbuf    resb    WBSZ
bss_end:
