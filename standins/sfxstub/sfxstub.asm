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
; count (a '$' in it shows).  For Error 3 the text of DOS's code follows:
; " exists" for 80 (a file of that name is there: "create new" refuses
; it), " access denied" for 5 (a read-only file, a folder the batch would
; replace, a disk DOS will not write); other codes (DOSBox answers 2 where
; it cannot make a file) and a short write have none.
;   0-255  after the batch ran: the interpreter's exit code
;   1      a member's data is bad: CRC error, broken Huffman data, cut data
;          (a read past the packed size; a -lh0- member whose original
;          size is not its packed size)
;   2      no archive, or a damaged archive (see above)
;   3      a member cannot be created (a file of that name exists, a
;          read-only medium) or written (disk full)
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
; through the same output path.  CRC-16 (ARC) a bit a round, without
; tables.
;
; Critical errors: the stub takes INT 24h for its run (take_int24): a
; write-protected or absent disk fails the call (Fail), so that the stub
; ends with its Error 3 and no "Abort, Retry, Ignore, Fail?" question
; waits for a key.  DOS's own handler, which the PSP keeps at 12h, goes
; back before the batch starts (the interpreter gets it) and before every
; other end.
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
; Each routine has a banner: what it takes, what it gives and what it
; clobbers (registers not named are kept).  Throughout: bp = 80h (the
; variables below), ss = the PSP; while a member is decoded, ds = our
; segment, es = the window, si -> the next packed byte in inbuf, di -> the
; next window byte, dx = the bit buffer and ch = 0.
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
; symbols of each length end (T_ENDS), the symbols in code order (T_SYMS,
; room for all NC: the lengths, which build_tree still scans, come
; behind), the lengths by symbol (T_LEN)
T_ENDS  equ     36
T_SYMS  equ     T_ENDS+34
T_LEN   equ     T_SYMS+2*NC
T_SIZE  equ     T_LEN+512

; Small variables live in the PSP's FCB and DTA area (5Ch-FFh), which the
; stub does not use, addressed through bp = 80h: [bp+d8] is a byte shorter
; than an absolute address and, being SS-relative, stays valid while DS
; points at the window.
%define v(x) bp+(x)-80h
hdr_pos      equ 5Ch    ; dword: the current, then the next header
crc          equ 60h    ; crc .. inbuf_end: cleared for each member
flushed      equ 62h    ; window offset of the first unwritten byte
block_left   equ 64h    ; symbols left in the block
chunk_left   equ 66h    ; bytes still to produce in this chunk
inbuf_end    equ 68h    ; end of the bytes in inbuf
arc_handle   equ 6Ah    ; our own file, the archive
out_handle   equ 6Ch    ; the member file
window_seg   equ 6Eh    ; the window: the segment after ours
want_crc     equ 70h    ; the CRC in the member's header
symbol_fn    equ 72h    ; the symbol loop of the method: stored_byte, lh_next
lengths_left equ 74h    ; lengths still to read
arc_state    equ 7Eh    ; byte: 2 at 1290, 1 at 1322, 0 once a header was
                        ; met
made_file    equ 7Fh    ; byte: the member file is ours: erase on failure
tree_nsym    equ 80h    ; the symbols of the tree being read
np           equ 82h    ; byte: the P tree's symbols
pbit         equ 83h    ; byte, must follow np: the bits of its count
pt_skip_at   equ 84h    ; word: where the T tree's zero run comes
hdr          equ 86h    ; the fixed part of the member header, 22 bytes;
                        ; its two sizes count down as the member is read
                        ; and written:
packed_left  equ hdr+7  ; dword: packed bytes not yet read
orig_left    equ hdr+11 ; dword: bytes not yet in a chunk

start:  jmp     short main

; ---- bit input: dx holds the bits of the current word, a marker bit
; behind them (dx = 0: none) ----

; get_bit: the next bit of the packed data
;   takes:    dx = the bit buffer, si -> the next packed byte
;   gives:    cf = the bit; dx shifted, reloaded from si when it empties
;   clobbers: nothing else (fill_inbuf may move si to inbuf)
get_bit:
        add     dx,dx
        jnz     .ret
.load:  call    fill_inbuf              ; two bytes, big end first (at the
        mov     dx,[si]                 ; end of the file the second may be
        xchg    dl,dh                   ; stale)
        inc     si
        inc     si
        stc
        rcl     dx,1
.ret:   ret

; upcase_shown: a name's byte as it is written and shown: upper-cased, a
; control byte or 127 as '?' (which is refused), so that a message shows
; it safely
;   takes:    al = the byte
;   gives:    al = the byte shown
; upcase: upper-cases al (a-z only)
upcase_shown:
        cmp     al,127
        je      .as_q
        cmp     al,' '
        jae     upcase
.as_q:  mov     al,'?'
upcase: cmp     al,'a'
        jb      .ret
        cmp     al,'z'
        ja      .ret
        sub     al,20h
.ret:   ret

; count_down: takes up to ax from a dword count
;   takes:    ax = what is wanted, bx -> the dword, cx = 0
;   gives:    ax = the least of ax and the dword, taken off it
;   clobbers: flags
count_down:
        sub     [bx],ax
        sbb     [bx+2],cx
        jnc     .ret
        add     ax,[bx]
        mov     [bx],cx
        mov     [bx+2],cx
.ret:   ret

; decode_symbol: the next symbol of a tree, its code read bit by bit
;   takes:    bx -> the tree, dx, si as get_bit
;   gives:    ax = the symbol
;   clobbers: bx
; decode_pt: the same for the tree in pt_tree
; d = the code less the first code of its length
decode_pt:
        mov     bx,pt_tree
decode_symbol:
        xor     ax,ax                   ; d
.bit:   sub     ax,[bx]
        jb      .found
        inc     bx
        inc     bx
        call    get_bit
        rcl     ax,1
        jmp     .bit
.found: shl     ax,1                    ; d - the count: back from the end
        add     ax,[bx+T_ENDS]          ; of the length's symbols
                                        ; (build_tree makes sure that a
                                        ; code ends by 16 bits)
        xchg    ax,bx
        mov     ax,[bx]
        ret

; int24: our critical-error handler: the call fails (DOS answers it with
; an error code)
int24:  mov     al,3
        iret

; give_int24: DOS's own INT 24h handler back, from the PSP
;   clobbers: ax, dx, ds
give_int24:
        lds     dx,[v(12h)]
; set_int24: INT 24h to ds:dx
set_int24:
        mov     ax,2524h
        int     21h
        ret

; EXEC's parameter block: the environment (ours), the command tail; the
; tail's segment and the FCB pointers (any will do) follow, over the
; batch field, which only the start-up reads
exec_block dw   0, exec_tail

        times   98-($-$$) db 0
batch_field db  'VEDERAZO.BAT',0        ; the archiver may patch this 13-byte field
exec_tail db    0,' /C '                ; the interpreter's command tail, then the batch
; the decoded batch name and its CR go here, over what the start-up needs
; before it decodes the name
batch_name:
s_comspec db    'COMSPEC='

; main: from start (the stack: DOS's, at the top of our segment, until
; the batch starts)
main:   cld
        mov     bp,80h
        jmp     short startup
        times   130-($-$$) db 0
%if $-batch_name < 14
%error "the batch name and its CR need 14 bytes"
%endif
; reserved field, zero in the file.  In memory its zeros start two
; variables that no other start-up store has to clear:
reserved:
batch_made db   0                       ; the batch member was written in this run
comspec dw      0                       ; COMSPEC's value in the environment; 0:
                                        ; none, which names no program
        times   143-($-$$) db 0

; ---- start-up: from main, with ds = es = ss = our segment ----

; startup: the memory check; then our critical-error handler, COMSPEC,
; the batch name and our own file, down to next_member
startup:
        mov     word [v(arc_state)],2   ; arc_state = 2, made_file = 0
        mov     ax,cs
        add     ah,10h
        mov     [v(window_seg)],ax
        add     ah,10h                  ; the window and its 64 KB must lie
        cmp     ax,[v(2)]               ; in our block (PSP: the segment
        jbe     take_int24              ; after it)
        mov     al,'8'
        jmp     fault_plain

; take_int24: INT 24h is ours for the run: a call that meets a critical
; error (a write-protected or absent disk) fails with DOS's code, and no
; "Abort, Retry" question waits for a key.  DOS's own handler stays in the
; PSP (at 12h), where run_batch and fault take it back from.
take_int24:
        mov     dx,int24
        call    set_int24

; find_comspec: COMSPEC, and our own full path behind the environment
; strings (pushed)
find_comspec:
        mov     es,[v(2Ch)]
        xor     di,di
.string:
        mov     si,s_comspec
        mov     cx,8
        repe    cmpsb
        jne     .skip
        mov     [comspec],di
.skip:  dec     di
        xor     ax,ax
        mov     ch,0FFh                 ; more than any string
        repne   scasb
        scasb
        je      .env_end
        dec     di
        jmp     .string
.env_end:
        scasw                           ; (the count word: our path behind)
        push    di
        push    cs
        pop     es

; decode_batch_name: the field's first 12 bytes, upper-cased and cut
; three characters after the first dot.  It matches a member only as an
; 8.3 name with its extension: a dot among its first nine characters,
; three after it.  Else its first byte becomes 0, which no member name
; has: so DOS never cuts it into another file's name, and the interpreter
; never runs another file for it (it would look for NAME.COM, .EXE,
; .BAT).  Bytes <= 32 are kept, in front and behind: a name with them
; never matches either (where the checker would trim them).  The command
; tail's count becomes 4 + the name's length.
decode_batch_name:
        mov     si,batch_field
        mov     di,batch_name
        mov     cx,12                   ; (ch: 0 from here on)
.copy:  lodsb
        call    upcase
        stosb
        loop    .copy
        mov     di,batch_name
        mov     al,'.'
        mov     cl,9
        repne   scasb                   ; the first dot among the first nine
        jne     .not_83
        scasw                           ; three on: batch_name+12 at most
        inc     di
        jmp     short .put_cr
.not_83:
        mov     [di-9],ch               ; (di = batch_name+9, ch = 0)
.put_cr:
        mov     byte [di],13
        xchg    ax,di
        sub     al,exec_tail+1-$$       ; (org 100h: the low byte of exec_tail+1)
        mov     [exec_tail],al          ; 4 + the name's length

; open_self: our own file (its path pushed by find_comspec), the first
; header position at 1290
open_self:
        pop     dx
        mov     ds,[v(2Ch)]
        mov     ax,3D00h
        int     21h
        push    cs
        pop     ds
        jc      e_archive
        mov     [v(arc_handle)],ax

        cwd
        mov     word [v(hdr_pos)],STUBSZ
        mov     [v(hdr_pos+2)],dx

; ---- the walk: one member per round ----

; next_member: reads the header at hdr_pos; the end mark goes to
; run_batch, a header to member_header, anything else ends the run
;   takes:    ds = es = our segment, ch = 0
next_member:
        mov     dx,[v(hdr_pos)]
        mov     cx,[v(hdr_pos+2)]
        mov     ax,4200h
        call    archive_call
        mov     si,hdr
        mov     cx,22                   ; (all of cx: hdr_pos+2 was in it)
        call    read_archive
        cmp     word [si+2],'-l'
        je      member_header
        ; the checker takes the archive at 1290 only when 1292,1293 are
        ; "-l", else at 1322 when 1324,1325 are; after a header, no "-l"
        ; is the end mark when the size byte is 0, else a damaged archive
        dec     byte [v(arc_state)]     ; 2 -> 1: try 1322; 1 -> 0: none;
        jz      e_archive               ; 0 -> FFh: after one
        js      .end_mark
        add     word [v(hdr_pos)],EXEHDR
        jmp     next_member
.end_mark:
        cmp     [si],ch
        jne     e_archive

; run_batch: the end mark: runs the batch if this run wrote it, and exits
; with the interpreter's exit code (7: no batch); DOS's INT 24h handler
; first, which the interpreter gets
;   takes:    ch = 0
run_batch:
        call    give_int24              ; (ds: its segment; ss = cs)
        mov     al,7                    ; no batch to run
        cmp     [bp+batch_made-80h],ch ; (bp: ss, our segment)
        je      .exit
        mov     sp,stack_top
        mov     ah,4Ah                  ; keep PSP, code and stack (a
        mov     bx,KEEPPARAS            ; failure leaves EXEC too little)
        int     21h
        mov     [bp+exec_block+4-80h],cs
        mov     dx,[bp+comspec-80h]
        mov     bx,exec_block
        mov     ds,[v(2Ch)]
        mov     ax,4B00h
        int     21h
        push    cs
        pop     ds
        jc      e_exec
        mov     ah,4Dh                  ; the interpreter's exit code
        int     21h
.exit:  mov     ah,4Ch
        int     21h

; e_exec, e_archive: the faults without a member (Error 4, Error 2)
e_exec: mov     al,'4'                  ; the batch cannot start
        db      3Dh
e_archive:
        mov     al,'2'                  ; no archive, or a damaged one
; fault_plain, fault: see e_name
fault_plain:
        mov     cx,s_name-s_err-2       ; "Error N" alone
fault:  mov     [s_err+6],al
        sub     al,'0'
        push    ax
        dec     byte [v(made_file)]     ; 1: ours; 0: none
        js      .message
        mov     bx,[v(out_handle)]
        mov     ah,3Eh
        int     21h
        mov     dx,namebuf
        mov     ah,41h
        int     21h
.message:
        mov     dx,s_err                ; (a name may hold a '$': written
        mov     bx,1                    ; by count, to standard output)
        mov     ah,40h
        int     21h
line_end:
        mov     dx,s_crlf
        mov     ah,9
        int     21h
        call    give_int24              ; DOS's INT 24h back, and the end
        pop     ax
        jmp     short run_batch.exit

; member_header: a header was read to hdr (si): its name and CRC, and the
; position of the next header
;   takes:    si = hdr, ch = 0
;   gives:    (to check_name) si = namebuf, cx = N + 2
member_header:
        mov     [v(arc_state)],ch       ; a header was met (ch = 0)
        cmp     [si],ch                 ; (a size of 0 at the first
        je      run_batch               ; position: an empty archive)
        mov     cl,[si+21]              ; (a cut header leaves the file at
                                        ; its end: the name read fails)
        inc     cx
        inc     cx
        mov     si,namebuf
        call    read_archive
        cmp     ax,cx
        jne     e_archive               ; header, name or CRC cut
        ; the next header at hdr_pos + 24 + N + packed size; a carry: it
        ; wrapped
        add     ax,22
        cwd
        add     ax,[v(packed_left)]
        adc     dx,[v(packed_left+2)]
        jc      e_archive
        add     [v(hdr_pos)],ax
        adc     [v(hdr_pos+2)],dx
        jc      e_archive

; check_name: the name (at si), upper-cased in place, and whether we write
; it; its end (0) over the CRC behind it, the CRC to want_crc
;   takes:    si = namebuf, cx = N + 2
;   gives:    (to pick_method) cx = 0
check_name:
        mov     di,si
        dec     cx
        dec     cx
        jcxz    name_verdict            ; an empty name (cf = 0, see below)
        xor     dx,dx                   ; dh: refused, dl: dots
        xor     bx,bx                   ; a hash of the part before the dot
.byte:  lodsb
        call    upcase_shown
        stosb
        push    cx
        push    di
        mov     di,refused_bytes
        mov     cl,NREFUSED
        repne   scasb
        pop     di
        jne     .allowed                ; an allowed byte
        jcxz    .dot                    ; the table's last: the dot
        mov     dh,1                    ; a refused byte
        db      3Ch                     ; (cmp al,imm8: skips the inc)
.dot:   inc     dx
.allowed:
        pop     cx
        test    dl,dl
        jnz     .hashed
        rol     bx,1
        xor     bl,al
.hashed:
        loop    .byte
        lodsw                           ; the CRC behind the name, then the
        mov     [di],cl                 ; name's end over it (cx = 0)
        mov     [v(want_crc)],ax
        cmp     dx,2                    ; a refused byte, or two dots
; name_verdict: cf = 0: refused (Error 5); else the device names
name_verdict:
        jae     e_name                  ; (from jcxz: cf = 0 after the walk)
        xchg    ax,bx
        mov     di,device_hashes
        mov     cl,NDEV                 ; cx = 0 after the name
        repne   scasw
        je      e_name

; pick_method: the method's symbol loop to symbol_fn, np and pbit for
; -lh5/6/7-
;   takes:    cx = 0
pick_method:
        mov     si,hdr+4
        lodsw
        mov     bx,stored_byte
        cmp     ax,'h0'
        je      .stored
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
        mov     bl,(lh_next-$$+100h) & 0FFh ; (stored_byte's page)
        jmp     short .set
.stored:
        inc     si                      ; -lh0-: the data is the packed
        mov     di,orig_left            ; bytes, so the original size must
        mov     cl,2                    ; be the packed size (cx = 0 after
        repe    cmpsw                   ; the name)
        jne     e_data
.set:   mov     [v(symbol_fn)],bx

; create_member: the member's file, then its first chunk
;   takes:    cx = 0
;   gives:    (to chunk_next) es = the window, di = 0, crc .. inbuf_end = 0,
;             dx = 0 (no bits), cx = 0
; A new file ("create new" fails on any file of that name), but the batch
; replaces one of its name: the launcher that an earlier packing or run
; left ("create" truncates it; the name is 8.3, see decode_batch_name, and
; no device; a read-only file or a folder stays refused).  If it then
; fails, it is erased like any member.  A failed create ends the run with
; DOS's code (e_io).
create_member:
        mov     dx,namebuf
        mov     ah,5Bh
        mov     si,dx
        mov     di,batch_name
        mov     cl,-4
        add     cl,[exec_tail]          ; the batch name's length: the
        repe    cmpsb                   ; member's name has it when the
        jne     .create                 ; bytes agree and its 0 follows
        cmp     [si],ch
        jne     .create
        mov     ah,3Ch
        mov     [batch_made],ah         ; (a failure later ends the run)
.create:
        xor     cx,cx                   ; no attributes
        int     21h
        jc      e_io
        mov     [v(out_handle)],ax
        inc     byte [v(made_file)]

        ; unpack into the window segment
        lea     di,[v(crc)]
        xor     ax,ax
        cwd                             ; no bits
        mov     cl,5                    ; cx = 0 after the name
        rep     stosw                   ; crc, flushed, block_left,
        xchg    ax,di                   ; chunk_left, inbuf_end
        mov     es,[v(window_seg)]
        jmp     chunk_next

; ---- the faults: they end the run ----
; e_name (5), e_meth (6), e_io (3), e_data (1): a member's, "Error N:
; NAME", and for Error 3 the text of DOS's code behind it, if it has one;
; fault_plain: al = the exit code as a digit, "Error N" alone; fault: al =
; the digit, cx = the bytes of the message in front of the line end (s_err
; and namebuf follow each other).  A member made in this run is closed and
; erased first.  Each takes ss = ds = our segment and nothing else.
e_name: mov     al,'5'                  ; (first: the name checks are the
        db      3Dh                     ; farthest away)
e_meth: mov     al,'6'
        jmp     short e_member
; e_io: the member cannot be made, written or closed: al = DOS's error
; code (81, which DOS does not give, for a short write); the line end
; becomes the text behind that code in io_texts (self-modifying), or stays
; the bare line end when it has none
e_io:   push    cs
        pop     es
        mov     di,io_texts
        mov     cx,s_crlf-io_texts
        repne   scasb
        xchg    ax,di
        mov     [line_end+1],al
        mov     al,'3'
        db      3Dh                     ; cmp ax,imm16: skips the next mov
e_data: mov     al,'1'
e_member:
        mov     cl,[v(hdr+21)]
        mov     ch,0
        add     cx,s_name-s_err
        jmp     fault

; ---- the output: chunks of at most 7F00h bytes, CRC'd and written ----
; chunk_left = bytes still to produce in this chunk (a match may
; overshoot: < 0).  The symbol loops (stored_byte, lh_next) are entered
; by jump from chunk_next.decode and leave by jump, to chunk_next.decode
; while the chunk has room, else to chunk_end.

; stored_byte: -lh0-: the next packed byte is the next byte
;   clobbers: al
stored_byte:
        call    fill_inbuf
        lodsb
; put_literal: a byte to the window
;   takes:    al = the byte
put_literal:
        stosb
        dec     word [v(chunk_left)]
        jg      chunk_next.decode
; chunk_end: writes the window (flush_window), then the next chunk
chunk_end:
        call    flush_window
; chunk_next: the next chunk of the member, or its end: the CRC checked,
; the file closed, on to next_member
;   takes:    cx = 0 (after create_member's rep stosw, and after
;             flush_window)
;   clobbers: ax, bx
chunk_next:
        mov     ax,CHUNK
        mov     bx,orig_left
        call    count_down              ; the rest, when less than a chunk
        add     [v(chunk_left)],ax
        jle     .chunk_done
.decode:
        jmp     [v(symbol_fn)]
.chunk_done:
        test    ax,ax
        jnz     chunk_end               ; a match ran over this chunk
        push    cs
        pop     es
        mov     bx,[v(out_handle)]
        mov     ax,[v(crc)]             ; a match past the member's end adds
                                        ; bytes to the CRC: it fails (but for
                                        ; a chance of 1 in 65536)
        cmp     ax,[v(want_crc)]
        jne     e_data
        mov     ah,3Eh
        int     21h
        jc      e_io
        dec     byte [v(made_file)]
        jmp     next_member

; lh_next: -lh5-/-lh6-/-lh7-: one symbol per round, a new block when this
; one has no symbols left
; lh_symbol: the symbol, without counting it (new_block's way back)
;   clobbers: ax, bx, cx (cl; ch stays 0)
lh_next:
        sub     word [v(block_left)],1
        jc      new_block
lh_symbol:
        mov     bx,c_tree
        call    decode_symbol
        test    ah,ah
        jz      put_literal
        sub     ax,256-3                ; a match
        push    ax                      ; length
        call    decode_pt               ; position code j
        cmp     al,1
        jbe     .distance
        mov     cl,al
        dec     cx
        mov     al,1
        call    get_more_bits           ; 2^(j-1) + j-1 bits
.distance:
        not     ax
        add     ax,di                   ; di - distance - 1
        pop     cx
        push    si
        push    ds
        xchg    ax,si
        push    es
        pop     ds
        sub     [v(chunk_left)],cx
        rep     movsb
        pop     ds
        pop     si
        jg      lh_next
        jmp     short chunk_end

; new_block: a new block: its symbol count and its three trees, then on
; to lh_symbol
;   clobbers: ax, bx, cl
new_block:
        push    di
        push    es
        push    ds
        pop     es
        mov     cl,16
        call    get_bits
        dec     ax
        mov     [v(block_left)],ax
        mov     word [v(pt_skip_at)],pt_tree+T_LEN+3 ; the zero run after 3
        mov     ax,NT+(5<<8)
        call    read_pt_lengths
        call    read_c_lengths
        mov     [v(pt_skip_at)],bx      ; none
        mov     ax,[v(np)]
        call    read_pt_lengths
        pop     es
        pop     di
        jmp     lh_symbol

; ---- the trees ----

; read_c_lengths: the lengths of the C tree, through the T tree in
; pt_tree, and the tree built
;   takes:    es = ds, dx, si as get_bit
;   gives:    bx = c_tree
;   clobbers: ax, cl, di (ch stays 0)
read_c_lengths:
        mov     ax,NC
        mov     cl,9
        mov     bx,c_tree
        call    start_tree
        push    bx
.length:
        call    decode_pt
        dec     ax
        dec     ax
        jg      .one_length
        inc     ax
        jl      .step                   ; 0: one zero
        mov     cl,4                    ; 1: 3 + 4 bits of zeros
        mov     bx,3
        jz      .zeros
        mov     cl,9                    ; 2: 20 + 9 bits of zeros
        mov     bl,20
.zeros: call    get_bits
        add     ax,bx
        jmp     .advance
.one_length:
        mov     [di],al                 ; a length: one step, as one zero
        mov     ax,-1
.step:  neg     ax
.advance:
        add     di,ax
        sub     [v(lengths_left)],ax
        jg      .length
        pop     bx
        jmp     build_tree

; read_pt_lengths: the lengths of the T or P tree into pt_tree, and the
; tree built
;   takes:    al = its symbols, ah = the bits of its count, pt_skip_at =
;             where the 2-bit zero run comes; es = ds, dx, si as get_bit
;   gives:    bx = pt_tree
;   clobbers: ax, cl, di (ch stays 0)
read_pt_lengths:
        mov     cl,ah
        mov     ah,0
        mov     bx,pt_tree
        call    start_tree
.length:
        mov     cl,3
        call    get_bits
        cmp     al,7
        jb      .store
.unary: call    get_bit
        jnc     .store
        inc     ax
        cmp     al,16
        jbe     .unary
        jmp     short build_tree.bad
.store: stosb
        cmp     di,[v(pt_skip_at)]
        jne     .next
        mov     cl,2
        call    get_bits
        add     di,ax
        sub     [v(lengths_left)],ax
.next:  dec     word [v(lengths_left)]
        jg      .length

; build_tree: sorts the symbols of a tree into code order (by length,
; then by value), counting the codes of each length and noting where each
; length ends; a tree that leaves codes unused is Error 1
;   takes:    bx -> the tree, its lengths in place; es = ds, ch = 0
;   clobbers: ax, cl, di
; build_tree.bad: Error 1, for the jumps near here; build_tree.ret: a ret
build_tree:
        push    dx
        push    si
        push    bp
        lea     si,[bx+T_SYMS]
        lea     dx,[bx+T_LEN+1]
        mov     bp,bx
        mov     al,0
.length:
        inc     ax                      ; al = the length
        inc     bp
        inc     bp                      ; bp -> its count
        lea     di,[bx+T_LEN]
        mov     cx,NC                   ; (zeros behind the tree's symbols)
.scan:  repne   scasb
        jne     .length_end
        inc     word [bp]
        mov     [si],di
        sub     [si],dx
        inc     si
        inc     si
        jmp     .scan                   ; (cx = 0: zf = 0 from inc si)
.length_end:
        mov     [bp+T_ENDS],si
        cmp     al,16
        jb      .length
        pop     bp
        pop     si
        pop     dx
        ; the code of all ones must end at 16 bits or less: it does when
        ; the lengths fill the code space (codes are given from 0 up, so
        ; a gap is at the top), and then no code runs past 16 bits
        xor     ax,ax                   ; d, as decode_symbol makes it
        mov     di,bx
        mov     cl,17                   ; (cx = 0 after the scan)
.space: sub     ax,[di]
        jb      .ret
        scasw                           ; (the next count)
        stc
        rcl     ax,1
        loop    .space
.bad:   jmp     e_data
.ret:   ret

; start_tree: a tree's count n and its lengths cleared; n = 0: the one
; symbol, which takes no bits, and back to the caller's caller
;   takes:    bx -> the tree, ax = its symbols, cl = the bits of n;
;             es = ds, dx, si as get_bit
;   gives:    lengths_left = n, di -> the lengths (all 0); cx kept
;   clobbers: ax
start_tree:
        mov     [v(tree_nsym)],ax
        push    cx
        call    get_bits
        push    ax
        mov     di,bx
        mov     cx,T_SIZE/2
        xor     ax,ax
        rep     stosw
        lea     di,[bx+T_LEN]
        pop     ax
        pop     cx
        mov     [v(lengths_left)],ax
        test    ax,ax
        jnz     build_tree.ret
        call    get_bits
        cmp     ax,[v(tree_nsym)]
        jae     build_tree.bad
        mov     [bx+T_SYMS],ax
        inc     word [bx]               ; count[0] = 1
        lea     ax,[bx+T_SYMS+2]
        mov     [bx+T_ENDS],ax
        pop     ax
        ret

; ---- the archive file ----

; read_archive: reads from our own file
;   takes:    si -> where to, cx = the bytes wanted
;   gives:    ax = the bytes read (a failed read: an error code, short of
;             what was asked for: it ends the walk or fails the CRC);
;             dx = si
;   clobbers: bx
; archive_call: INT 21h on our own file: ah = the function (and its other
; registers), bx = its handle; clobbers bx and what DOS returns in
read_archive:
        mov     dx,si
        mov     ah,3Fh
archive_call:
        mov     bx,[v(arc_handle)]
        int     21h
        ret

; get_bits: the next cx bits as a number
;   takes:    cx = the bits (1..16), dx, si as get_bit
;   gives:    ax = the bits, first bit highest; cx = 0
; get_more_bits: the same, shifted in behind the bits already in ax
get_bits:
        xor     ax,ax
get_more_bits:
.bit:   call    get_bit
        rcl     ax,1
        loop    .bit
        ret

; fill_inbuf: makes sure that the next packed byte is in inbuf; reads no
; further than the member's packed size: a read past it, or a file that
; ends before it, is cut data (Error 1).  (A word load may take one byte
; past an odd end: 8 bits at most that the CRC sees to.)
;   takes:    si -> the next packed byte, ds = our segment
;   gives:    si -> it in inbuf
;   clobbers: dx (which the bit input loads next)
fill_inbuf:
        cmp     si,[v(inbuf_end)]
        jb      .ret
        push    ax
        push    bx
        push    cx
        mov     ax,INBUF
        mov     bx,packed_left
        xor     cx,cx
        call    count_down
        xchg    ax,cx
        jcxz    build_tree.bad          ; none left
        mov     si,inbuf
        call    read_archive
        cmp     ax,cx
        jne     build_tree.bad          ; the file ends first
        add     ax,dx
        mov     [v(inbuf_end)],ax
        pop     cx
        pop     bx
        pop     ax
.ret:   ret

; flush_window: writes the window from flushed to di to the member file,
; then adds it to the CRC
;   takes:    di -> the first byte not to write, es = the window
;   gives:    flushed = di, cx = 0
;   clobbers: ax, bx
flush_window:
        push    dx
        push    si
.again: mov     si,[v(flushed)]
        mov     cx,di
        sub     cx,si
        jae     .run
        mov     cx,si
        neg     cx                      ; up to the end of the segment
.run:   jcxz    .done
        mov     dx,si
        mov     bx,[v(out_handle)]
        push    es
        pop     ds
        mov     ah,40h
        int     21h
        push    cs
        pop     ds
        jc      .fail
        cmp     ax,cx
        jne     .short
        ; the CRC a bit a round
        mov     dx,[v(crc)]
.crc_byte:
        es      lodsb
        xor     dl,al
        mov     al,8
.crc_bit:
        shr     dx,1
        jnc     .next_bit
        xor     dx,0A001h
.next_bit:
        dec     al
        jnz     .crc_bit
        loop    .crc_byte
        mov     [v(crc)],dx
        mov     [v(flushed)],si
        jmp     .again
.short: mov     al,81                   ; a short write (the disk is full):
.fail:  jmp     e_io                    ; no text
.done:  pop     si
        pop     dx
        ret

; ---- data ----

; device names by their hash (as check_name makes it); a rare other name
; with the same hash is refused too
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
device_hashes:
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
NDEV    equ     ($-device_hashes)/2
%if (stored_byte-$$)>>8 != (lh_next-$$)>>8
%error "pick_method sets the low byte of lh_next only"
%endif

refused_bytes db '"*+,/:;<=>?[\]| .'    ; refused in a name, and the dot, last
NREFUSED equ    $-refused_bytes
; the texts of Error 3, each behind the DOS error code that e_io finds it
; by (a byte that no text holds); the last one ends in the bare line end,
; which a code without a text finds
io_texts:
        db      5,' access denied',13,10,'$'
        db      80,' exists'
s_crlf  db      13,10,'$'
%if (io_texts-$$+100h)>>8 != (s_crlf-$$+100h)>>8
%error "line_end's patch changes the low byte only"
%endif

code_end:
        times   STUBSZ-(s_name-s_err)-($-$$) db 0
s_err   db      'Error ?: '             ; the image ends here: the name follows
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
c_tree  resb    T_SIZE
pt_tree resb    T_SIZE
inbuf   resb    INBUF
bss_end:
