// ENVROOM NAME: writes the length of the environment variable NAME, read
// through the run time, as SFXWRAP reads COMSPEC. Its .bss is large on
// purpose: the room for the environment's copy above its stack is about
// 19 KB, so that a test can give it a block whose used part does not fit
// and see the run end with error 8 at 000C.
#include "command_line.h"
#include "environment.h"
#include "runtime.h"
#include "text_helpers.h"

namespace {

// 40 KB that the program keeps, as a larger program's data would.
std::uint8_t ballast[40 * 1024];

}  // namespace

void ProgramMain()
{
    ConsoleToStdOut();
    ShortText value = GetEnvValue(UpperText(ParamStr(1)));
    for (unsigned i = 0; i < value.len; ++i) ballast[i] = value.ch[i];
    unsigned length = 0;
    while (length < value.len && ballast[length] != 0) ++length;
    Write("length ");
    Write(DecimalText(static_cast<std::int32_t>(length), 0));
    WriteLn();
    Halt(0);
}
