; Self-extractor stub: unpacks the level-0 LZH archive appended to its own
; file, then runs the batch named at offset 98 through COMSPEC.
;
; The same 1290 bytes serve two file forms:
;   COM: stub, archive at file offset 1290
;   EXE: 32-byte header (CS:IP = FFF0:0100, SS:SP = FFF0:FFFE), stub,
;        archive at file offset 1322
; Either way the image sits at PSP:0100 with CS = DS = ES = SS = PSP.
;
; The archive is found and walked the way the checker (SFXPROBE) walks it,
; so that the stub never runs a batch from a file that the checker calls
; clean:
;   - the archive is at 1290 when bytes 1292,1293 are "-l", else at 1322
;     when bytes 1324,1325 are, else there is none;
;   - a member's data starts at position + 24 + N and the next header is
;     at position + 24 + N + packed size; the size byte is not used;
;   - a header size byte of 0 is the end mark and the only good end; the
;     end of the file, a cut header, one without "-l" at 2,3, or a next
;     position that wraps back to an earlier one end the run as damaged.
; Every member of the walk is written, or the run ends without the batch.
; A member reads no more than its packed size: data that runs past it is
; cut data.  A -lh0- member's data is its packed bytes: its original size
; must be its packed size, or it is refused as cut data before it is made.
; Refused names: empty, more than one dot (so no ".."), a byte <= 32, 127,
; ':', '\' or '/' (so no drive and no folder), * ? | < > " + = , ; [ ]
; (bytes DOS does not take in a name), and the device names CON,
; NUL, AUX, PRN, CLOCK$, COM1-COM4 and LPT1-LPT3, with or without an
; extension (found by a 16-bit hash of the part before the dot: a rare
; other name with one of those hashes is refused too).  A member
; is made with "create new file" (INT 21h 5Bh), which fails when a file of
; that name or of its 8.3 form exists, the packed file itself included:
; files that were there before are never touched, but one: the member
; named as the batch replaces a file of its name (INT 21h 3Ch), the
; launcher that a packing or an earlier run leaves behind.  A member that
; fails part-way is erased, the batch too (no half-written batch stays;
; the one it replaced is gone).  The batch runs only when the walk met the end mark
; and wrote, in this run, a member named as the field at 98.  The field is
; decoded as the checker decodes it (first 12 bytes, upper-cased, cut three
; characters after the first dot), except that nothing is trimmed and that
; it matches only as an 8.3 name with its extension (a dot among its first
; nine characters): a name the checker would trim, or DOS would cut into
; another file's name, never matches.  Member names compare without regard
; to ASCII case.
;
; Exit codes, and the message: "Error N" for N = 2, 4 and 8; for the faults
; of a member (1, 3, 5, 6) "Error N: NAME", the name upper-cased and its
; control bytes and 127 as '?', as the checker shows names, written by
; count (a '$' in it shows); " exists" follows when it cannot be created.
;   0-255  after the batch ran: the interpreter's exit code
;   1      a member's data is bad: CRC error, broken Huffman data, cut data
;          (a read past the packed size; a -lh0- member whose original
;          size is not its packed size)
;   2      no archive, or a damaged archive (see above)
;   3      a member cannot be created (a file of that name exists) or
;          written (disk full)
;   4      the batch cannot be started: no COMSPEC, or EXEC failed
;   5      a member name that the stub will not write
;   6      a method other than -lh0-, -lh5-, -lh6-, -lh7-
;   7      (no message) all members written, none named as the batch (or
;          the field at 98 is blank): no batch to run
;   8      not enough memory: the stub needs 128 KB from its PSP on
;
; -lh5-/-lh6-/-lh7-: LZ77 over an 8/32/64 KB window with static Huffman
; blocks (16-bit symbol count; pre-tree T with 3-bit lengths and the skip
; after three codes; C tree of 510 symbols with the zero-run codes 0/1/2;
; P tree of 14/16/17 symbols; any tree may be a single symbol of no bits).
; One decoder serves all three: the window is a whole 64 KB segment, so
; offsets wrap by themselves.  Codes are read bit by bit as canonical
; codes (the symbols sorted by length, then value), which keeps the code
; small; a tree whose lengths leave part of the code space unused is
; refused (Error 1), so that no code runs past 16 bits.  -lh0- goes
; through the same output path.  CRC-16 (ARC) by two 256-byte tables (low
; and high bytes) built at start, a byte a round.
;
; Memory: the stub's own segment holds code, buffers and tables; the window
; is the next 64 KB: 128 KB from the PSP on, which the EXE form's header
; asks DOS for; a COM program gets all free memory, and the stub checks
; that it is enough.  It runs on the stack DOS gave it, at the top of its
; segment; before the batch starts, it moves the stack behind its image
; (over the name buffer) and its block shrinks to PSP, code and that
; stack; the interpreter gets the rest.
;
; The stub never holds a complete method id ("-l" + two letters + "-") in
; its bytes: archive scanners look for those to find the archive behind us.
;
; Build: nasm -f bin -o sfxstub.bin sfxstub.asm

        bits    16
        cpu     8086
        org     100h

STUBSZ  equ     1290            ; the archive follows at this file offset (COM)
EXEHDR  equ     32              ; ... and this much later in the EXE form
INBUF   equ     8192            ; packed data read per DOS call
CHUNK   equ     7F00h           ; output per chunk: the count stays positive
NC      equ     510             ; literal/length symbols
NT      equ     19              ; symbols of the tree that codes the C lengths
STACKSZ equ     384
; a tree: the number of codes of each length 0..16 (length 0: 1 for a tree
; of one symbol, which takes no bits), a word behind them, where the
; symbols of each length end, the symbols in code order (room for all NC:
; the lengths, which build still scans, come behind), the lengths by symbol
T_S     equ     36
T_SORT  equ     T_S+34
T_LEN   equ     T_SORT+2*NC
T_SIZE  equ     T_LEN+512

; Small variables live in the PSP's FCB and DTA area (5Ch-FFh), which the
; stub does not use, addressed through bp = 80h: [bp+d8] is a byte shorter
; than an absolute address and, being SS-relative, stays valid while DS
; points at the window.
%define v(x) bp+(x)-80h
pos     equ     5Ch             ; dword: the current, then the next header
crc     equ     60h             ; crc .. ilim: cleared for each member
fpos    equ     62h             ; window offset of the first unwritten byte
blk     equ     64h             ; symbols left in the block
cnt     equ     66h             ; bytes still to produce in this chunk
ilim    equ     68h             ; end of the bytes in inbuf
inh     equ     6Ah
outh    equ     6Ch
wseg    equ     6Eh
hcrc    equ     70h
mode    equ     72h             ; the symbol loop of the method
left    equ     74h             ; lengths still to read
first   equ     7Eh             ; byte: 1 at 1290, 0 at 1322, 80h once a
                                ; header was met
made    equ     7Fh             ; byte: the member file is ours: erase on failure
nsym    equ     80h
np      equ     82h             ; byte
pbit    equ     83h             ; byte, must follow np
ptsp    equ     84h             ; word: where the T tree's zero run comes
hdr     equ     86h             ; the fixed part of the member header, 22
                                ; bytes; its two sizes count down as the
                                ; member is read and written:
pleft   equ     hdr+7           ; dword: packed bytes not yet read
rem     equ     hdr+11          ; dword: bytes not yet in a chunk

start:  jmp     short main

; ---- bit input; dx holds the bits of the current word, a marker bit
; behind them (dx = 0: none).  While a member is decoded, ch = 0 ----

; cf = the next bit; keeps all other registers
getbit: add     dx,dx
        jnz     .r
.load:  call    getck                   ; two bytes, big end first (at the
        mov     dx,[si]                 ; end of the file the second may be
        xchg    dl,dh                   ; stale)
        inc     si
        inc     si
        stc
        rcl     dx,1
.r:     ret

; ax = the next cx bits (getbits_ax: shifted in behind ax); cx = 0 after
getbits:
        xor     ax,ax
getbits_ax:
.l:     call    getbit
        rcl     ax,1
        loop    .l
        ret

; a name's byte, upper-cased; a control byte becomes '?', so that a message
; shows it safely ('?' is refused)
upname: cmp     al,127
        je      .q
        cmp     al,' '
        jae     upcase
.q:     mov     al,'?'
upcase: cmp     al,'a'
        jb      .r
        cmp     al,'z'
        ja      .r
        sub     al,20h
.r:     ret

; ax = the least of ax and the dword at [bx], which gives that much; cx = 0
take:   sub     [bx],ax
        sbb     [bx+2],cx
        jnc     .r
        add     ax,[bx]
        mov     [bx],cx
        mov     [bx+2],cx
.r:     ret

; the next symbol of tree bx in ax: the code read bit by bit,
; d = the code less the first code of its length; clobbers bx
decode: xor     ax,ax                   ; d
.l:     sub     ax,[bx]
        jb      .f
        lea     bx,[bx+2]               ; (one instruction)
        add     dx,dx                   ; getbit, its common case inline
        rcl     ax,1
        jnz     .l
        shr     ax,1
        call    getbit.load
        rcl     ax,1
        jmp     .l
.f:     shl     ax,1                    ; d - the count: back from the end
        add     ax,[bx+T_S]             ; of the length's symbols (build
                                        ; makes sure that a code ends by 16
                                        ; bits)
        xchg    ax,bx
        mov     ax,[bx]
        ret

        times 98-($-$$) db 0
batfield db 'VEDERAZO.BAT',0    ; the archiver may patch this 13-byte field
tail    db      0,' /C '        ; the interpreter's command tail, then the batch
; the decoded batch name and its CR go here, over what the start-up needs
; before it decodes the name
batch:
s_comspec db    'COMSPEC='
main:   cld                             ; (the stack: DOS's, at the top of
        mov     bp,80h                  ; our segment, until the batch starts)
        jmp     short main2
        times 130-($-$$) db 0
%if $-batch < 14
%error "the batch name and its CR need 14 bytes"
%endif
; reserved field, zero in the file.  In memory its zeros start two
; variables that no other start-up store has to clear:
reserved:
found   db      0               ; the batch member was written in this run
cmsp    dw      0               ; COMSPEC's value in the environment; 0:
                                ; none, which names no program
        times 143-($-$$) db 0

main2:  mov     word [v(first)],1       ; first = 1, made = 0
        mov     ax,cs
        add     ah,10h
        mov     [v(wseg)],ax
        add     ah,10h                  ; the window and its 64 KB must lie
        cmp     ax,[v(2)]               ; in our block (PSP: the segment
        jbe     .mem                    ; after it)
        mov     al,'8'
        jmp     fault0
.mem:

        ; CRC-16 tables: the low bytes, then the high bytes
        mov     di,crclo
        xor     bx,bx
.ct:    mov     ax,bx
        mov     cx,8
.cb:    shr     ax,1
        jnc     .cn
        xor     ax,0A001h
.cn:    loop    .cb
        mov     [di+256],ah
        stosb
        inc     bl
        jnz     .ct

        ; COMSPEC, and our own full path behind the environment strings
        mov     es,[v(2Ch)]
        xor     di,di
.env:   mov     si,s_comspec
        mov     cx,8
        repe    cmpsb
        jne     .nc
        mov     [cmsp],di
.nc:    dec     di
        xor     ax,ax
        mov     ch,0FFh                 ; more than any string
        repne   scasb
        scasb
        je      .end
        dec     di
        jmp     .env
.end:   push    di                      ; (our path at di+2)
        push    cs
        pop     es
        ; the batch name: the field's first 12 bytes, upper-cased and cut
        ; three characters after the first dot.  It matches a member only
        ; as an 8.3 name with its extension: a dot among its first nine
        ; characters, three after it.  Else its first byte becomes 0, which
        ; no member name has: so DOS never cuts it into another file's
        ; name, and the interpreter never runs another file for it (it
        ; would look for NAME.COM, .EXE, .BAT).  Bytes <= 32 are kept, in
        ; front and behind: a name with them never matches either (where
        ; the checker would trim them).
        mov     si,batfield
        mov     di,batch
        mov     cx,12                   ; (ch: 0 from here on)
.cp:    lodsb
        call    upcase
        stosb
        loop    .cp
        mov     si,batch                ; di = batch+12
.f:     cmp     si,batch+9
        je      .no83                   ; no dot among the first nine
        lodsb
        cmp     al,'.'
        jne     .f
        lea     di,[si+3]               ; batch+12 at most
        jmp     short .len
.no83:  mov     [si-9],ch               ; (si = batch+9, ch = 0)
.len:   mov     byte [di],13
        xchg    ax,di
        sub     al,tail+1-$$            ; (org 100h: the low byte of tail+1)
        mov     [tail],al               ; 4 + the name's length

        ; our own file
        pop     dx
        inc     dx
        inc     dx
        mov     ds,[v(2Ch)]
        mov     ax,3D00h
        int     21h
        push    cs
        pop     ds
        jc      e_bad
        mov     [v(inh)],ax

        cwd
        mov     word [v(pos)],STUBSZ
        mov     [v(pos+2)],dx
; ---- one member per round ----
walk:   mov     dx,[v(pos)]
        mov     cx,[v(pos+2)]
        mov     ax,4200h
        call    dos
        mov     si,hdr
        mov     cx,22                   ; (all of cx: pos+2 was in it)
        call    rd
        cmp     word [si+2],'-l'
        je      .l
        ; the checker takes the archive at 1290 only when 1292,1293 are
        ; "-l", else at 1322 when 1324,1325 are; after a header, no "-l"
        ; is the end mark when the size byte is 0, else a damaged archive
        dec     byte [v(first)]         ; 1 -> 0: try 1322; 0 -> FFh: none;
        jo      .end                    ; 80h -> 7Fh (overflow): after one
        js      e_bad
        add     word [v(pos)],EXEHDR
        jmp     walk
.end:   cmp     [si],ch
        jne     e_bad
; the end mark: run the batch
finish: mov     al,7                    ; no batch to run
        cmp     [found],ch
        je      .exit
        mov     sp,stack_top
        mov     dx,[cmsp]
        mov     ah,4Ah                  ; keep PSP, code and stack (a
        mov     bx,KEEPPARAS            ; failure leaves EXEC too little)
        int     21h
        mov     [pblock+4],cs
        mov     bx,pblock
        mov     ds,[v(2Ch)]             ; (ss: the PSP)
        mov     ax,4B00h
        int     21h
        push    cs
        pop     ds
        jc      e_run
        mov     ah,4Dh                  ; the interpreter's exit code
        int     21h
.exit:  mov     ah,4Ch
        int     21h
e_run:  mov     al,'4'                  ; the batch cannot start
        db      3Dh
e_bad:  mov     al,'2'                  ; no archive, or a damaged one
        jmp     fault0

walk.l: mov     byte [v(first)],80h     ; a header was met
        cmp     [si],ch                 ; (a size of 0 at the first
        je      finish                  ; position: an empty archive)
        mov     cl,[si+21]              ; (a cut header leaves the file at
                                        ; its end: the name read fails)
        inc     cx
        inc     cx
        mov     si,namebuf
        call    rd
        cmp     ax,cx
        jne     e_bad                   ; header, name or CRC cut
        ; the next header at pos + 24 + N + packed size; a carry: it wrapped
        add     ax,22
        cwd
        add     ax,[v(pleft)]
        adc     dx,[v(pleft+2)]
        jc      e_bad
        add     [v(pos)],ax
        adc     [v(pos+2)],dx
        jc      e_bad

names:

        ; the name (at si), upper-cased in place, and whether we write it
        mov     di,si
        dec     cx
        dec     cx
        jcxz    e_name3                 ; an empty name (cf = 0, see below)
        xor     dx,dx                   ; dh: refused, dl: dots
        xor     bx,bx                   ; a hash of the part before the dot
.nm:    lodsb
        call    upname
        stosb
        push    cx
        push    di
        mov     di,badch
        mov     cl,NBAD
        repne   scasb
        pop     di
        jne     .x                      ; an allowed byte
        jcxz    .dot                    ; the table's last: the dot
        mov     dh,1                    ; a refused byte
        db      3Ch                     ; (cmp al,imm8: skips the inc)
.dot:   inc     dx
.x:     pop     cx
        test    dl,dl
        jnz     .nh
        rol     bx,1
        xor     bl,al
.nh:    loop    .nm
        lodsw                           ; the CRC behind the name, then the
        mov     [di],cl                 ; name's end over it (cx = 0)
        mov     [v(hcrc)],ax
        cmp     dx,2                    ; a refused byte, or two dots
e_name3: jae    e_name                  ; (from jcxz: cf = 0 after the walk)
        xchg    ax,bx
        mov     di,devices
        mov     cl,NDEV                 ; cx = 0 after the name
        repne   scasw
        je      e_name

        ; the method
        mov     si,hdr+4
        lodsw
        mov     bx,stsym
        cmp     ax,'h0'
        je      .h0
        sub     ax,'h5'
        test    al,al
        jnz     e_meth
        cmp     ah,2
        ja      e_meth
        cmp     ah,1                    ; cf: -lh5-
        mov     al,4
        sbb     al,-1                   ; pbit: 4, 5, 5
        xchg    al,ah
        add     al,ah
        add     al,10                   ; np: 14, 16, 17
        mov     [v(np)],ax
        mov     bx,lhsym
        jmp     short .meth
.h0:    inc     si                      ; -lh0-: the data is the packed
        mov     di,rem                  ; bytes, so the original size must
        mov     cl,2                    ; be the packed size (cx = 0 after
        repe    cmpsw                   ; the name)
        jne     e_data
.meth:  mov     [v(mode)],bx

create:
        ; a new file ("create new" fails on any file of that name), but the
        ; batch replaces one of its name: the launcher that an earlier
        ; packing or run left ("create" truncates it; the name is 8.3, see
        ; the start-up, and no device; a read-only file or a folder stays
        ; refused).  If it then fails, it is erased like any member.
        mov     dx,namebuf
        mov     ah,5Bh
        mov     si,dx
        mov     di,batch
        mov     cl,-4
        add     cl,[tail]               ; the batch name's length: the
        repe    cmpsb                   ; member's name has it when the
        jne     .new                    ; bytes agree and its 0 follows
        cmp     [si],ch
        jne     .new
        mov     ah,3Ch
        mov     [found],ah              ; (a failure later ends the run)
.new:   xor     cx,cx                   ; no attributes
        int     21h
        jc      e_exist
        mov     [v(outh)],ax
        inc     byte [v(made)]

        ; unpack into the window segment
        lea     di,[v(crc)]
        xor     ax,ax
        cwd                             ; no bits
        mov     cl,5                    ; cx = 0 after the name
        rep     stosw                   ; crc, fpos, blk, cnt, ilim
        xchg    ax,di
        mov     es,[v(wseg)]
        jmp     chunk_next

; The faults.  al = the exit code as a digit; the message is "Error N"
; and, for the faults of a member, ": " and its name, then " exists" when
; it could not be created; cx = the bytes of it in front of the line end
; (s_err and namebuf follow each other).  A member made in this run is
; closed and erased first.
e_name: mov     al,'5'              ; (first: the name checks are the
        db      3Dh                     ; farthest away)
e_meth: mov     al,'6'
        jmp     short e_member
e_exist: mov    byte [tailp+1],(s_exists-$$+100h) & 0FFh ; (self-modifying: the
                                        ; line end becomes " exists" + it)
e_write: mov    al,'3'
        db      3Dh                     ; cmp ax,imm16: skips the next mov
e_data: mov     al,'1'
e_member:
        mov     cl,[v(hdr+21)]
        mov     ch,0
        add     cx,s_name-s_err
        jmp     fault
fault0: mov     cx,s_name-s_err-2       ; "Error N" alone
fault:  mov     [s_err+6],al
        sub     al,'0'
        push    ax
        dec     byte [v(made)]          ; 1: ours; 0: none
        js      .msg
        mov     bx,[v(outh)]
        mov     ah,3Eh
        int     21h
        mov     dx,namebuf
        mov     ah,41h
        int     21h
.msg:   mov     dx,s_err                ; (a name may hold a '$': written
        mov     bx,1                    ; by count, to standard output)
        mov     ah,40h
        int     21h
tailp:  mov     dx,s_crlf
        mov     ah,9
        int     21h
        pop     ax
        mov     ah,4Ch
        int     21h

; ---- the output: chunks of at most 7F00h bytes, CRC'd and written ----
; cnt = bytes still to produce in this chunk (a match may overshoot: < 0)

; -lh0-: the packed bytes are the data
stsym:  call    getck
        lodsb
; a literal
lit:    stosb
        dec     word [v(cnt)]
        jg      chunk_next.go
; cx = 0 on every way in: after create's rep stosw, and after flush
chunk_end:
        call    flush
chunk_next:
        mov     ax,CHUNK
        mov     bx,rem
        call    take                    ; the rest, when less than a chunk
        add     [v(cnt)],ax
        jle     .none
.go:    jmp     [v(mode)]
.none:  test    ax,ax
        jnz     chunk_end               ; a match ran over this chunk
        push    cs
        pop     es
        mov     ax,[v(crc)]             ; a match past the member's end adds
                                        ; bytes to the CRC: it fails (but for
                                        ; a chance of 1 in 65536)
        cmp     ax,[v(hcrc)]
        jne     e_data
        mov     bx,[v(outh)]
        mov     ah,3Eh
        int     21h
        jc      e_write
        dec     byte [v(made)]
        jmp     walk


; -lh5-/-lh6-/-lh7-: one symbol per round
lhsym:  sub     word [v(blk)],1
        jc      newblk
lhgo:   mov     bx,ctree
        call    decode
        test    ah,ah
        jz      lit
        sub     ax,256-3                ; a match
        push    ax                      ; length
        mov     bx,pttree
        call    decode                  ; position code j
        cmp     al,1
        jbe     .dist
        mov     cl,al
        dec     cx
        mov     al,1
        call    getbits_ax              ; 2^(j-1) + j-1 bits
.dist:  not     ax
        add     ax,di                   ; di - distance - 1
        pop     cx
        push    si
        push    ds
        xchg    ax,si
        push    es
        pop     ds
        sub     [v(cnt)],cx
        rep     movsb
        pop     ds
        pop     si
        jg      lhsym
        jmp     short chunk_end

; a new block: its size and its three trees
newblk: push    di
        push    es
        push    ds
        pop     es
        mov     cl,16
        call    getbits
        dec     ax
        mov     [v(blk)],ax
        mov     word [v(ptsp)],pttree+T_LEN+3   ; the zero run after 3
        mov     ax,NT+(5<<8)
        call    rpt
        call    rcl
        mov     [v(ptsp)],bx            ; none
        mov     ax,[v(np)]
        call    rpt
        pop     es
        pop     di
        jmp     lhgo

; read the lengths of the C tree through the T tree and build it
rcl:    mov     ax,NC
        mov     cl,9
        mov     bx,ctree
        call    rdn
        push    bx
.lp:    mov     bx,pttree
        call    decode
        dec     ax
        dec     ax
        jg      .len
        inc     ax
        jl      .one                    ; 0: one zero
        mov     cl,4                    ; 1: 3 + 4 bits of zeros
        mov     bx,3
        jz      .run
        mov     cl,9                    ; 2: 20 + 9 bits of zeros
        mov     bl,20
.run:   call    getbits
        add     ax,bx
        jmp     .skip
.len:   mov     [di],al                 ; a length: one step, as one zero
        mov     ax,-1
.one:   neg     ax
.skip:  add     di,ax
        sub     [v(left)],ax
        jg      .lp
        pop     bx
        jmp     build

; read the lengths of the T or P tree and build it
; al = symbols, ah = bits of n, ptsp = where the 2-bit zero run comes
rpt:    mov     cl,ah
        mov     ah,0
        mov     bx,pttree
        call    rdn
.lp:    mov     cl,3
        call    getbits
        cmp     al,7
        jb      .st
.one:   call    getbit
        jnc     .st
        inc     ax
        cmp     al,16
        jbe     .one
        jmp     short build.bad
.st:    stosb
        cmp     di,[v(ptsp)]
        jne     .ns
        mov     cl,2
        call    getbits
        add     di,ax
        sub     [v(left)],ax
.ns:    dec     word [v(left)]
        jg      .lp

; sort the symbols of tree bx into code order (by length, then by value),
; counting the codes of each length and noting where each length ends
build:  push    dx
        push    si
        push    bp
        lea     si,[bx+T_SORT]
        lea     dx,[bx+T_LEN+1]
        mov     bp,bx
        mov     al,0
.len:   inc     ax                      ; al = the length
        inc     bp
        inc     bp                      ; bp -> its count
        lea     di,[bx+T_LEN]
        mov     cx,NC                   ; (zeros behind the tree's symbols)
.s:     repne   scasb
        jne     .nl
        inc     word [bp]
        mov     [si],di
        sub     [si],dx
        inc     si
        inc     si
        jmp     .s                      ; (cx = 0: zf = 0 from inc si)
.nl:    mov     [bp+T_S],si
        cmp     al,16
        jb      .len
        pop     bp
        pop     si
        pop     dx
        ; the code of all ones must end at 16 bits or less: it does when
        ; the lengths fill the code space (codes are given from 0 up, so
        ; a gap is at the top), and then no code runs past 16 bits
        xor     ax,ax                   ; d, as decode makes it
        mov     di,bx
        mov     cl,17                   ; (cx = 0 after the scan)
.k:     sub     ax,[di]
        jb      .ret
        scasw                           ; (the next count)
        stc
        rcl     ax,1
        loop    .k
.bad:   jmp     e_data                  ; (for the jumps near here)
.ret:   ret

; read n (cl bits) for tree bx of ax symbols; n = 0: one symbol that
; takes no bits, and back to the caller's caller; else left = n, di = the
; zeroed lengths
rdn:    mov     [v(nsym)],ax
        push    cx
        call    getbits
        push    ax
        mov     di,bx
        mov     cx,T_SIZE/2
        xor     ax,ax
        rep     stosw
        lea     di,[bx+T_LEN]
        pop     ax
        pop     cx
        mov     [v(left)],ax
        test    ax,ax
        jnz     build.ret
        call    getbits
        cmp     ax,[v(nsym)]
        jae     build.bad
        mov     [bx+T_SORT],ax
        inc     word [bx]               ; count[0] = 1
        lea     ax,[bx+T_SORT+2]
        mov     [bx+T_S],ax
        pop     ax
        ret

; read cx bytes of the archive to si; dx = si, ax = bytes read, cx kept
rd:     mov     dx,si
        mov     ah,3Fh
dos:    mov     bx,[v(inh)]         ; a failed read returns an error code
        int     21h                     ; in ax: short of what was asked for,
        ret                             ; it ends the walk or fails the CRC

; make sure that the next packed byte is in inbuf at si; keeps all
; registers but dx, which the bit input loads next.  Reads no further than
; the member's packed size: a read past it, or a file that ends before it,
; is cut data.  (A word load may take one byte past an odd end: 8 bits at
; most that the CRC sees to.)
getck:  cmp     si,[v(ilim)]
        jb      .r
        push    ax
        push    bx
        push    cx
        mov     ax,INBUF
        mov     bx,pleft
        xor     cx,cx
        call    take
        xchg    ax,cx
        jcxz    build.bad                    ; none left
        mov     si,inbuf
        call    rd
        cmp     ax,cx
        jne     build.bad                    ; the file ends first
        add     ax,dx
        mov     [v(ilim)],ax
        pop     cx
        pop     bx
        pop     ax
.r:     ret

; write the window from fpos to di, adding it to the CRC
flush:  push    dx
        push    si
.again: mov     si,[v(fpos)]
        mov     cx,di
        sub     cx,si
        jae     .one
        mov     cx,si
        neg     cx                      ; up to the end of the segment
.one:   jcxz    .done
        push    cx
        push    si
        ; the CRC a byte a round (dl, dh: its low and high bytes)
        mov     dx,[v(crc)]
        mov     bh,crclo>>8             ; (256-aligned: bl comes per byte)
.w:     es lodsb
        xor     al,dl
        mov     bl,al
        mov     dl,dh
        xor     dl,[bx]
        mov     dh,[bx+256]
        loop    .w
        mov     [v(crc)],dx
        mov     [v(fpos)],si
        pop     dx                      ; the bytes written: fpos .. si
        pop     cx
        mov     bx,[v(outh)]
        push    es
        pop     ds
        mov     ah,40h
        int     21h
        push    cs
        pop     ds
        jc      .err
        cmp     ax,cx
        je      .again
.err:   jmp     e_write
.done:  pop     si
        pop     dx
        ret

; device names by their hash (as the name loop makes it); a rare other
; name with the same hash is refused too
%macro devhash 1
%strlen %%n %1
%assign %%h 0
%assign %%i 1
%rep %%n
%substr %%c %1 %%i
%assign %%h ((%%h << 1) | (%%h >> 15)) & 0FFFFh
%assign %%h %%h ^ %%c
%assign %%i %%i+1
%endrep
        dw      %%h
%endmacro
devices:
        devhash 'CON'
        devhash 'NUL'
        devhash 'AUX'
        devhash 'PRN'
        devhash 'CLOCK$'
        devhash 'COM1'
        devhash 'COM2'
        devhash 'COM3'
        devhash 'COM4'
        devhash 'LPT1'
        devhash 'LPT2'
        devhash 'LPT3'
NDEV    equ     ($-devices)/2




pblock     dw 0, tail          ; the tail's segment and the FCB pointers
                                ; (any will do) follow, over badch
badch      db '"*+,/:;<=>?[\]| .' ; refused in a name, and the dot, last
NBAD       equ $-badch
s_exists   db ' exists'
s_crlf     db 13,10,'$'
%if (s_exists-$$+100h)>>8 != (s_crlf-$$+100h)>>8
%error "tailp's patch changes the low byte only"
%endif

code_end:
        times STUBSZ-(s_name-s_err)-($-$$) db 0
s_err   db      'Error ?: '     ; the image ends here: the name follows
s_name:

        absolute 100h+STUBSZ
; the member's name, the CRC behind it, then its end; once the batch
; starts, the bottom of its stack
namebuf resb    255+2
        alignb  2
        resb    STACKSZ-($-namebuf)
stack_top:
        alignb  16
keep_end:
KEEPPARAS equ   (keep_end+15)/16

; used while unpacking only
        alignb  2
ctree   resb    T_SIZE
pttree  resb    T_SIZE
        alignb  256
crclo   resb    256
crchi   resb    256
inbuf   resb    INBUF
bss_end:
