// The numbers DOS speaks in: its error codes, the fields of the program
// segment prefix and of a memory control block, and its file date and
// time. Shared by the portable code and both platforms, so that a host
// answer means what the DOS one does.
#pragma once
#include <cstdint>

namespace dos {

// Error codes (INT 21h, carry set, AX).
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

// Memory control block, in the paragraph just below the block it describes.
constexpr unsigned kMcbSignature = 0;  // 'M', or 'Z' for the last block
constexpr unsigned kMcbOwner = 1;      // word: segment of the owner's PSP
constexpr unsigned kMcbSize = 3;       // word: size in paragraphs

constexpr unsigned kParagraph = 16;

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
