// SHOWFILE NAME: clears the screen and writes the bytes of NAME to it
// through the screen stand-in, so that a test can hold what the BIOS makes
// of a byte stream against the harness's rendering of the same bytes.
#include "command_line.h"
#include "dos_services.h"
#include "runtime.h"

void ProgramMain()
{
    dos::ScreenInit();
    ConsoleToScreen();
    dos::ScreenClear();
    ByteFile file;
    AssignFile(file, ParamStr(1));
    FileMode = dos::kAccessRead;
    ResetFile(file);
    std::uint8_t buffer[256];
    for (;;) {
        std::uint16_t got = ReadBlock(file, buffer, sizeof buffer);
        if (got == 0) break;
        Write(MakeText(buffer, got));
    }
    CloseFile(file);
    Halt(0);
}
