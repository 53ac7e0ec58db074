// The numbers DOS speaks in: its error codes, the fields of the program
// segment prefix and of a memory control block, and its file date and
// time; and the rules by which it reads a name and a command line. Shared
// by the portable code and both platforms, so that a host answer means what
// the DOS one does.
#pragma once
#include <cstdint>

namespace dos {

// Error codes (INT 21h, carry set, AX).
constexpr std::uint16_t kErrInvalidFunction = 1;
constexpr std::uint16_t kErrFileNotFound = 2;
constexpr std::uint16_t kErrPathNotFound = 3;
constexpr std::uint16_t kErrTooManyOpenFiles = 4;
constexpr std::uint16_t kErrAccessDenied = 5;
constexpr std::uint16_t kErrInvalidHandle = 6;
constexpr std::uint16_t kErrMemoryBlocksDestroyed = 7;
constexpr std::uint16_t kErrNotEnoughMemory = 8;
constexpr std::uint16_t kErrInvalidBlock = 9;
constexpr std::uint16_t kErrNotSameDevice = 17;
constexpr std::uint16_t kErrNoMoreFiles = 18;
constexpr std::uint16_t kErrSeek = 25;
constexpr std::uint16_t kErrGeneralFailure = 31;
constexpr std::uint16_t kErrFileExists = 80;  // 5Bh: the name is taken
// A write that stored fewer bytes than it was given, which DOS reports as
// no error at all (a full disk): the number the run time's report and the
// host's screen give it.
constexpr std::uint16_t kErrDiskFull = 101;
// What a call returns when the critical-error handler failed it.
constexpr std::uint16_t kErrFailedOnCritical = 83;
// A critical error comes back as this plus DOS's critical-error code
// (0 write-protected ... 12 general failure).
constexpr std::uint16_t kErrCriticalBase = 150;
constexpr std::uint16_t kCriticalWriteProtect = 0;
constexpr std::uint16_t kCriticalDriveNotReady = 2;
constexpr std::uint16_t kCriticalReadFault = 11;
constexpr std::uint16_t kCriticalGeneralFailure = 12;

// The first DOS that commits a file on request (INT 21h 68h): 3.30.
constexpr std::uint16_t kCommitVersion = 0x031E;

// How a child ended (INT 21h 4Dh, AH).
constexpr std::uint8_t kChildEndedNormally = 0;
constexpr std::uint8_t kChildEndedByBreak = 1;
constexpr std::uint8_t kChildEndedByCriticalError = 2;
constexpr std::uint8_t kChildStayedResident = 3;

// Program segment prefix, offsets from its first byte.
constexpr unsigned kPspMemoryTop = 0x02;    // word: segment just past the program's block
constexpr unsigned kPspEnvironment = 0x2C;  // word: segment of the environment block
constexpr unsigned kPspTailLength = 0x80;   // byte: length of the command tail
constexpr unsigned kPspTailText = 0x81;     // the tail, ended by a CR
constexpr unsigned kPspSize = 0x100;
// The tail's room: the bytes from kPspTailText to the end of the prefix. The
// CR takes one of them, so a tail holds at most kMaxCommandTail characters.
constexpr unsigned kPspTailRoom = kPspSize - kPspTailText;
constexpr unsigned kMaxCommandTail = kPspTailRoom - 1;

// Memory control block, in the paragraph just below the block it describes.
constexpr unsigned kMcbSignature = 0;  // 'M', or 'Z' for the last block
constexpr unsigned kMcbOwner = 1;      // word: segment of the owner's PSP
constexpr unsigned kMcbSize = 3;       // word: size in paragraphs

constexpr unsigned kParagraph = 16;

// The environment block as the programs read it: the variable list is
// searched within this many bytes, and the program path's NUL must lie
// within this many bytes after the count.
constexpr std::uint16_t kEnvScanLimit = 32767;
constexpr std::uint16_t kProgramPathScan = 100;

// How DOS reads a name: upper case in code page 437 (a-z and the accented
// letters 129 to 167), and the characters that end a path's folder part.
inline constexpr std::uint8_t kUpperCase437[39] = {
    0x9A, 0x90, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49, 0x49,
    0x8E, 0x8F, 0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59, 0x99, 0x9A,
    0x9B, 0x9C, 0x9D, 0x9E, 0x9F, 0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5, 0x41, 0x4F,
};
constexpr std::uint8_t UpperChar(std::uint8_t c)
{
    if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 32);
    if (c >= 129 && c <= 167) return kUpperCase437[c - 129];
    return c;
}
// The backslash and '/': DOS takes both between the folders of a path.
constexpr bool IsFolderSeparator(std::uint8_t c) { return c == '\\' || c == '/'; }
// NUL, the drive's colon and the folder separators.
constexpr bool IsPathDelimiter(std::uint8_t c)
{
    return c == 0 || c == ':' || IsFolderSeparator(c);
}

// The words of a command line: runs of characters above code 32; every
// character of code 32 or less separates words, and quotes are ordinary.
// Finds the first word at or after `at` among `count` bytes: true with the
// word's start in `start` and `at` just past its end; false when none is
// left.
constexpr bool NextWord(const std::uint8_t* text, unsigned count, unsigned& at, unsigned& start)
{
    while (at < count && text[at] <= 32) ++at;
    if (at == count) return false;
    start = at;
    while (at < count && text[at] > 32) ++at;
    return true;
}

// A file's date and time as DOS keeps it (its directory entry, INT 21h
// 5700h/5701h, an LZH level-0 member header): local time, two seconds a step.
//   time: hour << 11 | minute << 5 | second / 2
//   date: (year - 1980) << 9 | month << 5 | day
struct DateTime {
    std::uint16_t time;
    std::uint16_t date;
};
constexpr std::uint16_t kFirstYear = 1980;  // date 0 ... 127 years on: 2107
constexpr std::uint16_t kLastYear = kFirstYear + 127;

}  // namespace dos
