// The words of the DOS command tail, as dos::NextWord finds them (runs of
// characters above code 32).
#pragma once
#include "short_text.h"

unsigned ParamCountOf(const ShortText& tail);
ShortText ParamOf(const ShortText& tail, unsigned number);  // from 1; empty past the last

// The same over the running program's own command tail.
unsigned ParamCount();
ShortText ParamStr(unsigned number);
