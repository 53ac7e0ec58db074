/*
 * Answers a help or version request from the first parameter alone and ends the run through Halt,
 * which writes out console text still waiting in the buffer.
 */
#include "program_request.h"

#include "command_line.h"
#include "dos_services.h"
#include "runtime.h"

void AnswerProgramRequest(void (*showUsage)(), unsigned lineEndsBefore, const char* versionWords,
                          const char* release)
{
    dos::Request request = ParamCount() == 0 ? dos::Request::Help : dos::RequestOf(ParamStr(1));
    if (request == dos::Request::None) return;
    showUsage();
    if (request == dos::Request::Version) {
        while (lineEndsBefore-- > 0) WriteLn();
        Write(versionWords);
        WriteLn(release);
    }
    Halt(0);
}
