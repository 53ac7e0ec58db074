// The programs' run time, the layer that keeps state and ends the run:
// byte-wise files (byte_file.cpp), text files (text_file.cpp), the standard
// text output (console.cpp) and the I/O failure report (io_failure.cpp).
// Every operation is checked at once; a failure ends the run with the
// report ("Runtime error NNN at SSSS:0000.") and the error number as exit
// code. The heap (heap.h) is the run time's too. The stateless operations
// of dosservices/ use it; the platform lies below both.
#pragma once
#include <cstdint>

#include "dos_services.h"
#include "dos_vocabulary.h"
#include "short_text.h"

// Run-time error numbers of the run time itself (DOS codes pass through).
using dos::kErrDiskFull;  // a block write stored fewer bytes
constexpr std::uint16_t kErrNotAssigned = 102;
constexpr std::uint16_t kErrNotOpen = 103;
// The exit code of a run the user broke off with Ctrl-C.
constexpr std::uint8_t kBreakExitCode = 255;

// Which operation failed: printed as the segment half of the location, so
// that a report names the kind of call on every target alike.
enum class IoOp : std::uint16_t {
    Open = 1,
    Create,
    Read,
    Write,
    Seek,
    Size,
    Close,
    Rename,
    Erase,
    Console,
    FileDate,
    Environment  // the environment block did not fit in the program's memory
};

// Process-wide access code used by every opening of an existing file.
extern std::uint8_t FileMode;

// A file variable with a record size of one byte.
//
// A file may be lent a read cache (UseReadCache): then a seek only sets
// the position, a read that the cache holds makes no DOS call, and a read it
// does not hold fills the cache with one positioned read from there (from
// the start of the file while the position lies within the cache's size, so
// that the first read answers every field near the start). A fill at a place
// apart from what the cache held, for a small read, takes from 512 bytes up
// to the next 4 KB edge of the file only: the member walk's seeks from header
// to header read little more than a header each. Writes go to the
// file at the position and drop what the cache held there. The answers are
// those of the plain file, down to the operation a failure is reported as.
struct ByteFile {
    ShortText name;
    std::uint16_t handle;
    bool named;
    bool open;
    // Set for locals too (globals are zero anyway): a file has no cache
    // until one is lent.
    std::uint8_t* cache = nullptr;
    std::uint16_t cacheSize = 0;
    std::uint16_t cached = 0;  // bytes the cache holds, from cacheStart
    bool cacheToEnd = false;   // and the file ended there when it was filled
    std::uint32_t cacheStart = 0;
    std::uint32_t position = 0;  // of the next read or write, with a cache
};

void AssignFile(ByteFile& file, const ShortText& name);  // keeps a lent cache
void UseReadCache(ByteFile& file, std::uint8_t* buffer, std::uint16_t size);
void ResetFile(ByteFile& file);  // open an existing file with FileMode
// As ResetFile, but an open that fails is the caller's to report: 0, or the
// error number, the file then closed.
std::uint16_t TryResetFile(ByteFile& file);
void RewriteFile(ByteFile& file);  // create, replacing any file of that name
// Creates the file only when its name is free: 0, or kErrFileExists when
// it is taken (another error ends the run, as every operation's does).
std::uint16_t CreateNewFile(ByteFile& file);
// Reads up to `count` bytes; fewer at or past the end of the file is no error.
std::uint16_t ReadBlock(ByteFile& file, void* buffer, std::uint16_t count);
void WriteBlock(ByteFile& file, const void* buffer, std::uint16_t count);
void SeekFile(ByteFile& file, std::uint32_t position);
std::uint32_t FileSizeOf(ByteFile& file);  // keeps the current position
void CloseFile(ByteFile& file);
// The open file's date and time, as DOS keeps it.
dos::DateTime FileDateTimeOf(ByteFile& file);
// Gives the open file a date and time; the last call before CloseFile (a
// later write would take the time of the close).
void SetFileDateTime(ByteFile& file, const dos::DateTime& stamp);
// What the open file is beyond its name (dos::IdentityOf): kept by whoever
// made it, so that what it erases later is that file and no other.
dos::FileIdentity IdentityOfFile(ByteFile& file);
// Erases `name` while it is still the file `identity` names (dos::EraseIfSame),
// checked as every operation is: a file that is gone or another one ends the
// run with the I/O failure report.
void EraseIfStillSame(const ShortText& name, const dos::FileIdentity& identity);
// True when the open file is a device (CON, NUL, ...), not a disk file.
bool IsDevice(ByteFile& file);
void RenameFile(ByteFile& file, const ShortText& newName);  // file must be closed
void EraseFile(ByteFile& file);                             // file must be closed

// A text file written line by line through a small buffer.
struct TextFile {
    ByteFile file;
    std::uint8_t buffer[128];
    std::uint8_t used;
};
void RewriteText(TextFile& text, const ShortText& name);
void WriteText(TextFile& text, const ShortText& s);
void WriteText(TextFile& text, const char* s);
void WriteTextLineEnd(TextFile& text);
void CloseText(TextFile& text);
// Writes what the buffer holds, then gives the file a date and time; the
// last call before CloseText.
void SetTextDateTime(TextFile& text, const dos::DateTime& stamp);

// Standard text output. Starts on the screen (the screen stand-in takes it
// over); ConsoleToStdOut points it at DOS handle 1: written at once to a
// device, buffered to a file.
// The text output is gathered in a 128-byte buffer; a program with much to
// say lends a larger one.
void UseConsoleBuffer(std::uint8_t* buffer, std::uint16_t size);
void ConsoleToScreen();
void ConsoleToStdOut();
// True when the text output reaches the screen (or a terminal), where a
// line can be rewritten in place; false for a file, a pipe or another
// device.
bool ConsoleOnScreen();
void Write(const ShortText& s);
void Write(const char* s);
void WriteLn(const char* s);
void WriteLn(const ShortText& s);
void WriteLn();
// A name that came from a file or directory entry: bytes below 32 and 127
// are shown as '?', so that no crafted name reaches the terminal as a
// control sequence.
void WriteShown(const ShortText& s);
void FlushConsole();
// Whole pieces of output (one record a line, say): while a hold is on, the
// text goes out only at ReleaseConsole, and DropConsole forgets what was
// written since the last release, as do a failure report and a break. What
// the buffer cannot take waits in the far block `size` bytes long at `block`
// (none: 0); a piece longer than that goes out once the block is full.
void HoldConsole(dos::Linear block, std::uint32_t size);
void ReleaseConsole();
void DropConsole();

// A routine the run time calls before every end of the run but a planned
// one: before the I/O failure report is written and when the user breaks
// the run off. It works through the platform's calls directly, never
// through the checked operations here, and lets what fails pass. nullptr
// for none.
using EndRescue = void (*)();
void SetEndRescue(EndRescue rescue);

[[noreturn]] void RunError(std::uint16_t code, IoOp op);
// Runs `work` so that a failed file operation inside it ends `work` instead
// of the run: the answer is that operation's error number, or 0 when `work`
// ran to its end. The console's own failures still end the run, and no end
// rescue runs for a caught failure: what `work` left open or half made is
// the caller's to clean up. Calls may nest; the innermost catches.
std::uint16_t RunCaught(void (*work)());
// The handle the I/O failure report is written to: standard output, unless
// the program names another (standard error, when standard output is data).
extern dos::Handle FailureReportHandle;
// Planned end: flushes the text output (a failure there is reported) and
// ends with `code`.
[[noreturn]] void Halt(std::uint8_t code);
