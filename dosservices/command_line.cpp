#include "command_line.h"

#include "dos_services.h"

namespace {

// Finds word `number` (from 1); returns false when there are fewer words.
bool LocateWord(const ShortText& tail, unsigned number, unsigned& start, unsigned& length)
{
    unsigned i = 0;
    unsigned seen = 0;
    while (i < tail.len) {
        while (i < tail.len && tail.ch[i] <= 32) ++i;
        if (i == tail.len) break;
        unsigned begin = i;
        while (i < tail.len && tail.ch[i] > 32) ++i;
        if (++seen == number) {
            start = begin;
            length = i - begin;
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
