// The words of the DOS command tail: runs of characters above code 32;
// every character of code 32 or less separates words; quotes are ordinary.
#pragma once
#include "short_text.h"

unsigned ParamCountOf(const ShortText& tail);
ShortText ParamOf(const ShortText& tail, unsigned number);  // from 1; empty past the last

// The same over the running program's own command tail.
unsigned ParamCount();
ShortText ParamStr(unsigned number);
