/*
 * Splits a command tail into words on request, scanning again from its start for each word asked
 * for, so no position is kept between calls.
 */
#include "command_line.h"

#include "dos_services.h"

namespace {

// Finds word `number` (from 1); returns false when there are fewer words.
bool LocateWord(const ShortText& tail, unsigned number, unsigned& start, unsigned& length)
{
    unsigned at = 0;
    for (unsigned seen = 1; dos::NextWord(tail.ch, tail.len, at, start); ++seen) {
        if (seen == number) {
            // NextWord has left `at` just behind the word. On a false return, start and length
            // describe no word.
            length = at - start;
            return true;
        }
    }
    return false;
}

}  // namespace

unsigned ParamCountOf(const ShortText& tail)
{
    unsigned count = 0;
    unsigned start = 0;
    unsigned length = 0;
    while (LocateWord(tail, count + 1, start, length)) ++count;
    return count;
}

ShortText ParamOf(const ShortText& tail, unsigned number)
{
    unsigned start = 0;
    unsigned length = 0;
    if (number == 0 || !LocateWord(tail, number, start, length)) return MakeText("");
    return MakeText(tail.ch + start, length);
}

unsigned ParamCount() { return ParamCountOf(dos::CommandTail()); }

ShortText ParamStr(unsigned number) { return ParamOf(dos::CommandTail(), number); }
