// The standard text output: on the screen (the screen stand-in takes it over
// at start), or on DOS handle 1. Text is gathered and written in pieces as
// large as the buffer: to a file as the buffer fills, to the screen or a
// device at each line end as well, so that a line appears when it is complete. Everything
// is written before a program starts, before the failure report, at a break
// and at every end.
#include "runtime_internal.h"

namespace {

enum class ConsoleTarget : std::uint8_t { Screen, Device, File };

ConsoleTarget consoleTarget;  // zero: the screen, as the screen stand-in leaves it
bool consoleDeviceIsScreen;   // a Device target that is the console's output
// A small buffer of its own; a program with much to say lends a larger one.
std::uint8_t ownBuffer[128];
std::uint8_t* consoleBuffer = ownBuffer;
std::uint16_t consoleSize = sizeof ownBuffer;
std::uint16_t consoleUsed;
// The hold (HoldConsole): the far block and how much of it waits there.
bool holding;
dos::Linear holdBlock;
std::uint32_t holdSize;
std::uint32_t heldFar;

std::uint16_t WriteOut(const std::uint8_t* bytes, std::uint16_t count, std::uint16_t& written)
{
    written = count;
    if (consoleTarget == ConsoleTarget::Screen) return dos::ScreenWrite(bytes, count);
    return dos::Write(dos::kStdOut, bytes, count, written);
}

// Writes out and empties the buffer; 0, the error, or kErrDiskFull when
// fewer bytes went out.
std::uint16_t TakeAndWrite()
{
    if (consoleUsed == 0) return 0;
    std::uint16_t count = consoleUsed;
    consoleUsed = 0;
    std::uint16_t written = 0;
    std::uint16_t error = WriteOut(consoleBuffer, count, written);
    if (error != 0) return error;
    return written == count ? 0 : kErrDiskFull;
}

void FlushConsoleBuffer()
{
    if (std::uint16_t error = TakeAndWrite()) RunError(error, IoOp::Console);
}

// The buffer's bytes join what waits in the far block.
void Spill()
{
    dos::FarPut(consoleBuffer, holdBlock + heldFar, consoleUsed);
    heldFar += consoleUsed;
    consoleUsed = 0;
}

// A full buffer under a hold: into the far block while it keeps room for
// one more buffer (the release's own spill), else out with what waits.
void MakeRoom()
{
    if (heldFar + 2u * consoleSize <= holdSize)
        Spill();
    else
        ReleaseConsole();
}

// What a full buffer calls: only a program that holds links the hold's code.
void (*fullBuffer)() = FlushConsoleBuffer;

void ConsoleBytes(const std::uint8_t* bytes, unsigned count)
{
    bool byLine = consoleTarget != ConsoleTarget::File && !holding;
    for (unsigned i = 0; i < count; ++i) {
        if (consoleUsed == consoleSize) fullBuffer();
        consoleBuffer[consoleUsed++] = bytes[i];
        if (byLine && bytes[i] == '\n') FlushConsoleBuffer();
    }
}

}  // namespace

void UseConsoleBuffer(std::uint8_t* buffer, std::uint16_t size)
{
    FlushConsoleBuffer();
    consoleBuffer = buffer;
    consoleSize = size;
}

void ConsoleToScreen()
{
    FlushConsoleBuffer();
    consoleTarget = ConsoleTarget::Screen;
}

void ConsoleToStdOut()
{
    FlushConsoleBuffer();
    std::uint16_t info = 0;
    CheckIo(dos::DeviceInfo(dos::kStdOut, info), IoOp::Console);
    consoleTarget = (info & dos::kDeviceBit) != 0 ? ConsoleTarget::Device : ConsoleTarget::File;
    consoleDeviceIsScreen = (info & dos::kDeviceBit) != 0 && (info & dos::kConsoleOutputBit) != 0;
}

bool ConsoleOnScreen()
{
    return consoleTarget == ConsoleTarget::Screen ||
           (consoleTarget == ConsoleTarget::Device && consoleDeviceIsScreen);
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
    // A piece not yet released never goes out in part.
    if (holding)
        DropConsole();
    else
        TakeAndWrite();
}

void HoldConsole(dos::Linear block, std::uint32_t size)
{
    FlushConsoleBuffer();
    holding = true;
    fullBuffer = MakeRoom;
    holdBlock = block;
    holdSize = size;
}

void ReleaseConsole()
{
    if (heldFar != 0) {
        // In order, through the buffer: the far block first, then its tail.
        Spill();
        std::uint32_t total = heldFar;
        heldFar = 0;
        for (std::uint32_t at = 0; at < total; at += consoleSize) {
            std::uint32_t left = total - at;
            consoleUsed = static_cast<std::uint16_t>(left < consoleSize ? left : consoleSize);
            dos::FarGet(holdBlock + at, consoleBuffer, consoleUsed);
            FlushConsoleBuffer();
        }
    }
    FlushConsoleBuffer();
}

void DropConsole()
{
    consoleUsed = 0;
    heldFar = 0;
}
