// The chain walk's step in 16-bit code (chain_walk.h): a candidate costs
// some twenty instructions. The window's bytes are read through FS, loaded
// once a step so that every candidate's word lies at a 16-bit offset from
// it: offset = candidate + (probe's offset - position), modulo 64 KB. Where
// the reach is too wide for one segment (a window of 64 KB past its first
// 65,520 bytes), each candidate loads its own. A chain entry is read
// through GS, the paragraph of its slot: the chain may start anywhere in a
// paragraph and spans up to 128 KB. Called from g++'s 16-bit code: the
// return address and the saved registers are 32-bit; ES is left as found.

        .code16
        .section .text.lharc_step_chain, "ax", @progbits
        .globl  lharc_step_chain

        .set    PROBE, lharc_walk + 0
        .set    CHAIN, lharc_walk + 4
        .set    POSITION, lharc_walk + 8
        .set    CANDIDATE, lharc_walk + 10
        .set    LAST, lharc_walk + 12
        .set    REACH, lharc_walk + 14
        .set    WANT, lharc_walk + 16
        .set    MASK, lharc_walk + 18
        .set    TRIED, lharc_walk + 20
        .set    BUDGET, lharc_walk + 22
        .set    WIDEST, 0xFFF0          // the widest reach one segment holds

// One candidate: AX its distance on the way, BX the candidate, CX the word
// wanted, DX the last distance, DI the chain's offset in its paragraph, BP
// the candidates left. `test` compares the candidate's word with CX.
        .macro  walk test, hit, end
1:      movw    POSITION, %ax
        subw    %bx, %ax
        cmpw    %dx, %ax
        jbe     \end
        cmpw    REACH, %ax
        ja      \end
        movw    %ax, %dx
        \test
        je      \hit
        decw    %bp
        jz      \end
        andw    MASK, %bx
        movw    %bx, %ax
        shrw    $3, %ax
        addw    chain_segment, %ax
        movw    %ax, %gs
        andw    $7, %bx
        addw    %bx, %bx
        movw    %gs:(%bx,%di), %bx
        jmp     1b
        .endm

        .macro  near_word
        cmpw    %fs:(%bx,%si), %cx
        .endm

        .macro  own_segment
        movzwl  %ax, %eax
        movl    PROBE, %esi
        subl    %eax, %esi
        movl    %esi, %eax
        shrl    $4, %eax
        movw    %ax, %fs
        andw    $15, %si
        cmpw    %fs:(%si), %cx
        .endm

lharc_step_chain:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    CHAIN, %eax
        movw    %ax, %di
        andw    $15, %di
        shrl    $4, %eax
        movw    %ax, chain_segment
        movw    BUDGET, %bp
        subw    TRIED, %bp
        movw    CANDIDATE, %bx
        movw    LAST, %dx
        movw    WANT, %cx
        movzwl  REACH, %eax
        cmpw    $WIDEST, %ax
        ja      .Lwide
        // FS at the paragraph of probe - reach: every word read lies within
        // its 64 KB.
        movl    PROBE, %esi
        subl    %eax, %esi
        movl    %esi, %eax
        shrl    $4, %eax
        movw    %ax, %fs
        andw    $15, %si
        addw    REACH, %si
        subw    POSITION, %si
        walk    near_word, .Lhit, .Lend
.Lwide:
        walk    own_segment, .Lhit, .Lend
.Lhit:
        decw    %bp                     // the candidate counts as tried
        movb    $1, %al
        jmp     .Lout
.Lend:
        movb    $0, %al
.Lout:
        movw    %bx, CANDIDATE
        movw    %dx, LAST
        movw    BUDGET, %cx
        subw    %bp, %cx
        movw    %cx, TRIED
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        .section .bss.lharc_step_chain, "aw", @nobits
chain_segment:
        .space  2

        .section .note.GNU-stack, "", @progbits
