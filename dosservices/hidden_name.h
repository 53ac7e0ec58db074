// The name a program hides under while it is packed, and what the
// self-extractor takes for a member's name. The packer, its undo and the
// checker share both, so that a program packs only into a result whose stub
// writes it, and every result undoes by the name it was packed under.
#pragma once
#include "short_text.h"

// The position (from 1) of the first dot; 0 for none.
unsigned FirstDot(const ShortText& name);

// Every character before the first dot moves one code up, Z to A and 9 to 0;
// where the move gives a character that no DOS name holds or the stub
// refuses (from ! ) - { ~ and code 255), '_' takes its place. PROG.COM hides
// as QSPH.COM, WIN95.COM as XJO06.COM, A-B.COM as B_C.COM.
ShortText HiddenNameOf(const ShortText& name);

// The name that packings made before '9', '-' and '~' had their own
// characters: the move alone, Z to A (only '~', which gave code 127, packed
// then; the others were refused). Kept so that those results still undo.
ShortText FirstHiddenNameOf(const ShortText& name);

// Whether the self-extractor writes a member of this name, by its own
// rules: not empty, at most one dot, no byte of 32 or less, 127 or
// " * + , / : ; < = > ? [ \ ] |, and not a device (CON, NUL, AUX, PRN,
// CLOCK$, COM1-COM4, LPT1-LPT3, found by the stub's 16-bit hash of the part
// before the dot, so that a rare other name of the same hash is refused as
// the stub refuses it).
bool StubWritesName(const ShortText& name);
