// dos::FarWalkChain (dos_services.h) in 16-bit code: a candidate costs some
// twenty instructions. The window's bytes are read through FS, loaded once
// a walk so that every candidate's word lies at a 16-bit offset from it:
// offset = candidate + (probe's offset - position), modulo 64 KB. Where the
// reach is too wide for one segment (a window of 64 KB past its first
// 65,520 bytes), each candidate loads its own. A chain entry is read
// through GS, the paragraph of its slot: the chain may start anywhere in a
// paragraph and spans up to 128 KB. The record, dos_chain_walk, lies here,
// read at fixed addresses. Called from g++'s 16-bit code: the return
// address and the saved registers are 32-bit; ES is left as found.

        .code16
        .section .text.dos_walk_chain, "ax", @progbits
        .globl  _ZN3dos12FarWalkChainEv
        .globl  dos_chain_walk

        // The fields of dos::ChainWalk.
        .set    PROBE, dos_chain_walk + 0
        .set    CHAIN, dos_chain_walk + 4
        .set    POSITION, dos_chain_walk + 8
        .set    CANDIDATE, dos_chain_walk + 10
        .set    LAST, dos_chain_walk + 12
        .set    REACH, dos_chain_walk + 14
        .set    WANT, dos_chain_walk + 16
        .set    MASK, dos_chain_walk + 18
        .set    TRIED, dos_chain_walk + 20
        .set    BUDGET, dos_chain_walk + 22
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

_ZN3dos12FarWalkChainEv:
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

        .section .bss.dos_walk_chain, "aw", @nobits
        .balign 2
dos_chain_walk:
        .space  24
chain_segment:
        .space  2

        .section .note.GNU-stack, "", @progbits
