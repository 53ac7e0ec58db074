// The packer's shared state, and the one road of every refusal and every
// failure of a stage. Plain data, zero at start.
#include "packer_state.h"

ShortText ProgName;
ShortText HiddenName;
ShortText BaseName;
std::int32_t OriginalSize;
std::int16_t ParamIndex;
ByteFile WorkFile;

void FatalError(const ShortText& line1, const ShortText& line2)
{
    WriteLn();
    Write("ERROR: ");
    WriteLn(line1);
    if (!line2.Empty()) WriteLn(line2);
    WriteLn();
    WriteLn("Invoke SFXWRAP without parameters for brief instructions.");
    WriteLn();
    Halt(0);
}
