// The standard text output: on the screen (the screen stand-in takes it over
// at start), or on DOS handle 1, written at once to a device and buffered to
// a file.
#include "runtime_internal.h"

namespace {

enum class ConsoleTarget : std::uint8_t { Screen, Device, File };

ConsoleTarget consoleTarget;  // zero: the screen, as the screen stand-in leaves it
std::uint8_t consoleBuffer[128];
std::uint8_t consoleUsed;

void FlushConsoleBuffer()
{
    if (consoleUsed == 0) return;
    std::uint16_t count = consoleUsed;
    consoleUsed = 0;
    WriteAllOrFail(dos::kStdOut, consoleBuffer, count, IoOp::Console);
}

void ConsoleBytes(const std::uint8_t* bytes, unsigned count)
{
    if (count == 0) return;
    switch (consoleTarget) {
    case ConsoleTarget::Screen:
        CheckIo(dos::ScreenWrite(bytes, static_cast<std::uint16_t>(count)), IoOp::Console);
        break;
    case ConsoleTarget::Device:
        WriteAllOrFail(dos::kStdOut, bytes, static_cast<std::uint16_t>(count), IoOp::Console);
        break;
    case ConsoleTarget::File:
        for (unsigned i = 0; i < count; ++i) {
            if (consoleUsed == sizeof consoleBuffer) FlushConsoleBuffer();
            consoleBuffer[consoleUsed++] = bytes[i];
        }
        break;
    }
}

}  // namespace

void ConsoleToScreen()
{
    FlushConsoleBuffer();
    consoleTarget = ConsoleTarget::Screen;
}

void ConsoleToStdOut()
{
    std::uint16_t info = 0;
    CheckIo(dos::DeviceInfo(dos::kStdOut, info), IoOp::Console);
    consoleUsed = 0;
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
    ShortText shown = s;
    for (unsigned i = 0; i < shown.len; ++i)
        if (shown.ch[i] < 32 || shown.ch[i] == 127) shown.ch[i] = '?';
    Write(shown);
}

void FlushConsole() { FlushConsoleBuffer(); }

void FlushConsoleQuietly()
{
    if (consoleTarget != ConsoleTarget::File || consoleUsed == 0) return;
    std::uint16_t written = 0;
    dos::Write(dos::kStdOut, consoleBuffer, consoleUsed, written);
    consoleUsed = 0;
}
