// The ends of a run that were not planned: the I/O failure report (every
// failed file or console operation ends the run here, with "Runtime error
// NNN at SSSS:0000." on standard output and the error number as exit code)
// and a break by the user (exit code 255). Only the program's end rescue,
// when it set one, runs before either.
#include "runtime_internal.h"

namespace {

bool reporting;  // set while the report is written: no second report
bool breaking;   // set once the run is being broken off
EndRescue endRescue;
// The innermost RunCaught's jump buffer (__builtin_setjmp's five words), and
// the error it is handed.
void** failureCatch;
std::uint16_t caughtError;

void RunRescue()
{
    EndRescue rescue = endRescue;
    endRescue = nullptr;  // once, even when it fails
    if (rescue != nullptr) rescue();
}

void HexDigits(ShortText& text, std::uint16_t value)
{
    for (int shift = 12; shift >= 0; shift -= 4)
        AppendChar(text, static_cast<std::uint8_t>("0123456789ABCDEF"[(value >> shift) & 15]));
}

}  // namespace

dos::Handle FailureReportHandle = dos::kStdOut;

void SetEndRescue(EndRescue rescue) { endRescue = rescue; }

std::uint16_t RunCaught(void (*work)())
{
    void* jump[5];
    void** outer = failureCatch;
    if (__builtin_setjmp(jump) != 0) {
        failureCatch = outer;
        return caughtError;
    }
    failureCatch = jump;
    work();
    failureCatch = outer;
    return 0;
}

void CheckIo(std::uint16_t error, IoOp op)
{
    if (error != 0) RunError(error, op);
}

void WriteAllOrFail(dos::Handle handle, const void* bytes, std::uint16_t count, IoOp op)
{
    std::uint16_t written = 0;
    CheckIo(dos::Write(handle, bytes, count, written), op);
    if (written != count) RunError(kErrDiskFull, op);
}

void RunError(std::uint16_t code, IoOp op)
{
    // Every frame between here and the catch holds plain data only.
    if (failureCatch != nullptr && op != IoOp::Console && !reporting) {
        caughtError = code;
        __builtin_longjmp(failureCatch, 1);
    }
    if (!reporting) {
        reporting = true;
        RunRescue();
        // What the program wrote before goes first; its own failure changes
        // nothing now.
        FlushConsoleQuietly();
        ShortText line = MakeText("Runtime error ");
        ShortText number = DecimalText(code, 3);
        for (unsigned i = 0; i < number.len; ++i)
            if (number.ch[i] == ' ') number.ch[i] = '0';
        AppendText(line, number);
        AppendText(line, " at ");
        HexDigits(line, static_cast<std::uint16_t>(op));
        AppendChar(line, ':');
        HexDigits(line, 0);
        AppendText(line, ".\r\n");
        std::uint16_t written = 0;
        dos::Write(FailureReportHandle, line.ch, line.len, written);
    }
    dos::Exit(static_cast<std::uint8_t>(code));
}

void BreakRun()
{
    if (!breaking) {
        breaking = true;
        RunRescue();
        FlushConsoleQuietly();
    }
    dos::Exit(kBreakExitCode);
}

void Halt(std::uint8_t code)
{
    FlushConsole();
    dos::Exit(code);
}
