/*
 * File operations and console output over DOS calls, where a failed call or a short write ends the
 * run through RunError instead of coming back to the caller. A ByteFile passes through AssignFile,
 * then ResetFile or RewriteFile, before it can be read, written or positioned; a TextFile puts a
 * buffer on top, which CloseText empties. Console text goes to one shared target, and only the
 * File target gathers it, until the buffer is full, a flush is asked for or the run ends.
 */
#include "runtime.h"

#include "dos_services.h"

// Read by ResetFile at the moment of opening, so a change affects later opens only; RewriteFile
// does not use it.
std::uint8_t FileMode = dos::kAccessReadWrite;

namespace {

enum class ConsoleTarget : std::uint8_t { Screen, Device, File };

ConsoleTarget consoleTarget;  // zero: the screen, as the screen stand-in leaves it
std::uint8_t consoleBuffer[128];
std::uint8_t consoleUsed;
bool reporting;  // set while the failure report is written: no second report

void Check(std::uint16_t error, IoOp op)
{
    if (error != 0) RunError(error, op);
}

void RequireOpen(const ByteFile& file, IoOp op)
{
    if (!file.named) RunError(kErrNotAssigned, op);
    if (!file.open) RunError(kErrNotOpen, op);
}

void WriteAll(dos::Handle handle, const void* bytes, std::uint16_t count, IoOp op)
{
    std::uint16_t written = 0;
    Check(dos::Write(handle, bytes, count, written), op);
    // DOS reports a full disk as a short count without an error code, so the count has to be
    // compared too.
    if (written != count) RunError(kErrDiskFull, op);
}

void FlushConsoleBuffer()
{
    if (consoleUsed == 0) return;
    std::uint16_t count = consoleUsed;
    // Emptied before the write: should that fail, RunError finds nothing waiting and does not send
    // the same bytes again.
    consoleUsed = 0;
    WriteAll(dos::kStdOut, consoleBuffer, count, IoOp::Console);
}

void ConsoleBytes(const std::uint8_t* bytes, unsigned count)
{
    if (count == 0) return;
    switch (consoleTarget) {
    case ConsoleTarget::Screen:
        Check(dos::ScreenWrite(bytes, static_cast<std::uint16_t>(count)), IoOp::Console);
        break;
    case ConsoleTarget::Device:
        WriteAll(dos::kStdOut, bytes, static_cast<std::uint16_t>(count), IoOp::Console);
        break;
    case ConsoleTarget::File:
        for (unsigned i = 0; i < count; ++i) {
            // Room is made only when another byte comes, so exactly 128 gathered bytes stay here
            // until the next byte or a flush.
            if (consoleUsed == sizeof consoleBuffer) FlushConsoleBuffer();
            consoleBuffer[consoleUsed++] = bytes[i];
        }
        break;
    }
}

void HexDigits(ShortText& text, std::uint16_t value)
{
    // Highest four bits first, always four digits: 0x01AF gives 01AF.
    for (int shift = 12; shift >= 0; shift -= 4)
        AppendChar(text, static_cast<std::uint8_t>("0123456789ABCDEF"[(value >> shift) & 15]));
}

}  // namespace

void AssignFile(ByteFile& file, const ShortText& name)
{
    file.name = name;
    file.named = true;
    file.open = false;
    file.handle = 0;
}

void ResetFile(ByteFile& file)
{
    if (!file.named) RunError(kErrNotAssigned, IoOp::Open);
    // The old handle is given back first, because the open below stores a new one over it.
    if (file.open) CloseFile(file);
    Check(dos::Open(file.name, FileMode, file.handle), IoOp::Open);
    file.open = true;
}

void RewriteFile(ByteFile& file)
{
    if (!file.named) RunError(kErrNotAssigned, IoOp::Create);
    if (file.open) CloseFile(file);
    Check(dos::Create(file.name, file.handle), IoOp::Create);
    file.open = true;
}

// Fewer bytes than asked for is no failure: at the end of the file the count comes back short,
// down to 0, and the caller must look at it.
std::uint16_t ReadBlock(ByteFile& file, void* buffer, std::uint16_t count)
{
    RequireOpen(file, IoOp::Read);
    std::uint16_t got = 0;
    Check(dos::Read(file.handle, buffer, count, got), IoOp::Read);
    return got;
}

void WriteBlock(ByteFile& file, const void* buffer, std::uint16_t count)
{
    RequireOpen(file, IoOp::Write);
    WriteAll(file.handle, buffer, count, IoOp::Write);
}

void SeekFile(ByteFile& file, std::uint32_t position)
{
    RequireOpen(file, IoOp::Seek);
    std::uint32_t reached = 0;
    Check(dos::Seek(file.handle, position, dos::kSeekStart, reached), IoOp::Seek);
}

std::uint32_t FileSizeOf(ByteFile& file)
{
    RequireOpen(file, IoOp::Size);
    std::uint32_t here = 0;
    std::uint32_t size = 0;
    std::uint32_t back = 0;
    // The size is found by moving to the end, so the position is noted first and put back last; a
    // caller halfway through reading goes on where it was.
    Check(dos::Seek(file.handle, 0, dos::kSeekCurrent, here), IoOp::Size);
    Check(dos::Seek(file.handle, 0, dos::kSeekEnd, size), IoOp::Size);
    Check(dos::Seek(file.handle, here, dos::kSeekStart, back), IoOp::Size);
    return size;
}

void CloseFile(ByteFile& file)
{
    RequireOpen(file, IoOp::Close);
    file.open = false;
    Check(dos::Close(file.handle), IoOp::Close);
}

void RenameFile(ByteFile& file, const ShortText& newName)
{
    if (!file.named) RunError(kErrNotAssigned, IoOp::Rename);
    Check(dos::Rename(file.name, newName), IoOp::Rename);
    // The name follows the file, so that a later ResetFile or EraseFile reaches it under the new
    // one.
    file.name = newName;
}

void EraseFile(ByteFile& file)
{
    if (!file.named) RunError(kErrNotAssigned, IoOp::Erase);
    Check(dos::Erase(file.name), IoOp::Erase);
}

void RewriteText(TextFile& text, const ShortText& name)
{
    AssignFile(text.file, name);
    RewriteFile(text.file);
    text.used = 0;
}

static void FlushText(TextFile& text)
{
    if (text.used == 0) return;
    std::uint16_t count = text.used;
    text.used = 0;
    WriteBlock(text.file, text.buffer, count);
}

void WriteText(TextFile& text, const ShortText& s)
{
    for (unsigned i = 0; i < s.len; ++i) {
        if (text.used == sizeof text.buffer) FlushText(text);
        text.buffer[text.used++] = s.ch[i];
    }
}

void WriteText(TextFile& text, const char* s) { WriteText(text, MakeText(s)); }

void WriteTextLineEnd(TextFile& text) { WriteText(text, "\r\n"); }

// Needed for every text file: Halt and RunError write out the console buffer only, not what waits
// in a TextFile. The flush comes first because WriteBlock needs the file open.
void CloseText(TextFile& text)
{
    FlushText(text);
    CloseFile(text.file);
}

void ConsoleToScreen()
{
    // Text gathered for handle 1 goes out before the switch, or it would appear after newer screen
    // text.
    FlushConsoleBuffer();
    consoleTarget = ConsoleTarget::Screen;
}

void ConsoleToStdOut()
{
    std::uint16_t info = 0;
    Check(dos::DeviceInfo(dos::kStdOut, info), IoOp::Console);
    consoleUsed = 0;
    // A character device gets its text at once; output redirected to a file is gathered to save
    // DOS calls.
    consoleTarget = (info & dos::kDeviceBit) != 0 ? ConsoleTarget::Device : ConsoleTarget::File;
}

void Write(const ShortText& s) { ConsoleBytes(s.ch, s.len); }

void Write(const char* s)
{
    unsigned n = 0;
    while (s[n] != 0) ++n;
    ConsoleBytes(reinterpret_cast<const std::uint8_t*>(s), n);
}

void WriteLn() { Write("\r\n"); }

void WriteLn(const char* s)
{
    Write(s);
    WriteLn();
}

void WriteLn(const ShortText& s)
{
    Write(s);
    WriteLn();
}

void WriteShown(const ShortText& s)
{
    // Works on a copy, so the caller's text keeps its control bytes; byte 27 is shown as '?',
    // bytes from 128 up pass unchanged.
    ShortText shown = s;
    for (unsigned i = 0; i < shown.len; ++i)
        if (shown.ch[i] < 32 || shown.ch[i] == 127) shown.ch[i] = '?';
    Write(shown);
}

void FlushConsole() { FlushConsoleBuffer(); }

// Does not return. The report goes out by plain dos::Write with its result ignored, since a
// checked write that failed would lead back here.
void RunError(std::uint16_t code, IoOp op)
{
    if (!reporting) {
        reporting = true;
        // Flush what the program wrote before; its own failure changes nothing now.
        if (consoleTarget == ConsoleTarget::File && consoleUsed != 0) {
            std::uint16_t written = 0;
            dos::Write(dos::kStdOut, consoleBuffer, consoleUsed, written);
            consoleUsed = 0;
        }
        ShortText line = MakeText("Runtime error ");
        ShortText number = DecimalText(code, 3);
        // Leading blanks become zeros, so code 5 is shown as 005.
        for (unsigned i = 0; i < number.len; ++i)
            if (number.ch[i] == ' ') number.ch[i] = '0';
        AppendText(line, number);
        AppendText(line, " at ");
        // The operation's number stands before the colon and a fixed 0000 after it: code 5 in an
        // operation numbered 3 ends as "005 at 0003:0000."
        HexDigits(line, static_cast<std::uint16_t>(op));
        AppendChar(line, ':');
        HexDigits(line, 0);
        AppendText(line, ".\r\n");
        std::uint16_t written = 0;
        dos::Write(dos::kStdOut, line.ch, line.len, written);
    }
    dos::Exit(static_cast<std::uint8_t>(code));
}

void Halt(std::uint8_t code)
{
    // A failure in this last flush ends the run with its own error code instead of the one given
    // here.
    FlushConsoleBuffer();
    dos::Exit(code);
}
