// The name a program hides under while it is packed, and how the batch
// writes a word so that it reaches the program as typed: the packing and
// the undo must agree on both.
#include "packer_state.h"

namespace {

// Every character before the first dot moves one code up (255 wraps to 0),
// and a resulting '[' becomes 'A', so Z turns into A.
std::uint8_t ShiftedChar(std::uint8_t c)
{
    std::uint8_t shifted = static_cast<std::uint8_t>(c + 1);
    return shifted == '[' ? static_cast<std::uint8_t>('A') : shifted;
}

}  // namespace

unsigned FirstDot(const ShortText& name)
{
    for (unsigned pos = 1; pos <= name.len; ++pos)
        if (name.At(pos) == '.') return pos;
    return 0;
}

ShortText HiddenNameOf(const ShortText& name)
{
    ShortText hidden = name;
    unsigned dot = FirstDot(name);
    unsigned end = dot == 0 ? name.len + 1 : dot;
    for (unsigned pos = 1; pos < end; ++pos) hidden.ch[pos - 1] = ShiftedChar(name.At(pos));
    return hidden;
}
