// The whole interface to the DOS services. Portable code calls nothing else
// of its target; platform/host emulates these calls over POSIX, platform/dos
// issues the real INT 21h / INT 10h calls.
//
// Where each group lives, the same on both platforms:
//
//   group            services                               host / dos file
//   files            Open, Create, CreateNew ... Erase,      host_files.cpp / dos_files.cpp
//                    ReadAt, DeviceInfo,
//                    Get/SetFileDateTime, Commit,
//                    IdentityOf, EraseIfSame, CaseTwins,
//                    AccessOf, GiveAccess
//   search           FindFirst, FindNext                    host_search.cpp / dos_search.cpp
//   process          start-up, CommandTail, Environment-    host_process.cpp / dos_process.cpp
//                    Block, Version, ShellExpandsPatterns,
//                    NativeLineEnd, Ctrl-C, Exit
//   screen           ScreenInit, ScreenClear, ScreenWrite   host_screen.cpp / dos_screen.cpp
//   switches         RequestOf                              host_switches.cpp / dos_switches.cpp
//   program memory   ProgramSegment, Far*, Heap/Stack-      host_program.cpp / dos_program.cpp
//                    Bottom, ResizeBlock, SwapVectors,      (FarWalkChain: dos_chain_walk.S)
//                    StartProgram, ChildReturnCode
//
// Each platform has files of its own besides: host_names.cpp (DOS names as
// host paths, host errors as DOS codes), host_main.cpp (the entry),
// host_faults.cpp with host_control.h (the tests' controls);
// dos_intcall.cpp with dos_intcall.S (the one way into INT 21h and INT 10h),
// dos_startup.S (entry, the processor check, Ctrl-C and critical-error
// handlers), dos_freestanding.cpp (memcpy and the others g++ calls) and
// com.ld (the link script).
//
// Every call that can fail returns 0 or an error number: a DOS error code
// (2 file not found, 3 path not found, 4 too many open files, 5 access
// denied, 18 no more files, ...) or 150 + a critical-error code.
#pragma once
#include <cstddef>
#include <cstdint>

#include "dos_vocabulary.h"
#include "short_text.h"

namespace dos {

using Handle = std::uint16_t;

constexpr Handle kStdOut = 1;

// File access codes for Open (INT 21h 3Dh, AL bits 0-2).
constexpr std::uint8_t kAccessRead = 0;
constexpr std::uint8_t kAccessWrite = 1;
constexpr std::uint8_t kAccessReadWrite = 2;

// Seek origins (INT 21h 42h).
constexpr std::uint8_t kSeekStart = 0;
constexpr std::uint8_t kSeekCurrent = 1;
constexpr std::uint8_t kSeekEnd = 2;

// Device-information word bits (INT 21h 4400h): the handle is a device;
// of a device, that it is the console's output (the screen or, on the host,
// a terminal).
constexpr std::uint16_t kDeviceBit = 0x80;
constexpr std::uint16_t kConsoleOutputBit = 0x02;

// Names reach DOS as ASCIZ texts of at most this many characters. A longer
// name of a file or search call is answered with 3 (path not found) on DOS,
// never cut to another file's name, and the host takes it whole;
// StartProgram alone starts the program its first 79 characters name, on
// both.
constexpr unsigned kMaxDosName = 79;

std::uint16_t Open(const ShortText& name, std::uint8_t access, Handle& handle);
std::uint16_t Create(const ShortText& name, Handle& handle);
// Creates a file that is not there yet (INT 21h 5Bh): kErrFileExists when
// the name is taken, and nothing under it is touched.
std::uint16_t CreateNew(const ShortText& name, Handle& handle);
std::uint16_t Read(Handle handle, void* buffer, std::uint16_t count, std::uint16_t& got);
std::uint16_t Write(Handle handle, const void* buffer, std::uint16_t count, std::uint16_t& written);
std::uint16_t Seek(Handle handle, std::uint32_t offset, std::uint8_t origin,
                   std::uint32_t& position);
// Reads up to `count` bytes from `position`: a seek and a read on DOS, one
// positioned read where the platform has one. `seekFailed` says which part
// an error came from. The handle's own position afterwards is unspecified.
std::uint16_t ReadAt(Handle handle, std::uint32_t position, void* buffer, std::uint16_t count,
                     std::uint16_t& got, bool& seekFailed);
std::uint16_t Close(Handle handle);
std::uint16_t Rename(const ShortText& from, const ShortText& to);
std::uint16_t Erase(const ShortText& name);
std::uint16_t DeviceInfo(Handle handle, std::uint16_t& info);
// The date and time of an open file's last write (INT 21h 5700h), in DOS's
// form. The host takes the file's modification time in local time, the
// seconds cut to an even number; a time before 1980 reads as 1 January
// 1980 00:00:00, one after 2107 as 31 December 2107 23:59:58.
std::uint16_t GetFileDateTime(Handle handle, DateTime& stamp);
// Gives an open file that date and time (INT 21h 5701h). DOS stamps a file
// written since it was opened with the time of its close unless this call
// came after the last write: it belongs right before the close. The host
// sets the modification time to that local time (the access time stays);
// fields past their range (month 13, second 60) carry into the next.
std::uint16_t SetFileDateTime(Handle handle, const DateTime& stamp);
// Puts what was written to an open file on the disk, its directory entry
// included (INT 21h 68h, DOS 3.30 and later; an earlier DOS has no such
// call, and its close writes the file out). The host syncs the file and the
// folder that holds it.
std::uint16_t Commit(Handle handle);

// What a file is beyond its name. The host gives the device and the inode,
// so that a file another program saved under the name since is told apart;
// on DOS, one task at a time, the name is the file and the identity is zero.
struct FileIdentity {
    std::uint64_t device;
    std::uint64_t node;
};
std::uint16_t IdentityOf(Handle handle, FileIdentity& identity);
// Erases `name` only while it is the file `identity` names: kErrFileNotFound
// when no file of that name is (anything else under the name stays). On the
// host the file may be any spelling that DOS takes for the name; DOS erases
// by the name.
std::uint16_t EraseIfSame(const ShortText& name, const FileIdentity& identity);
// The permission bits the host keeps beyond DOS's attributes (read, write
// and run, for owner, group and others), so that a file made from another
// gets the same; nothing on DOS.
struct FileAccess {
    std::uint16_t bits;
};
std::uint16_t AccessOf(Handle handle, FileAccess& access);
std::uint16_t GiveAccess(Handle handle, const FileAccess& access);
// True when DOS's case folding makes `name` ambiguous: two host files take
// it, `first` (the one the name opens) and `second`. Never on DOS, where a
// name is one file.
bool CaseTwins(const ShortText& name, ShortText& first, ShortText& second);

// Directory entry attributes (INT 21h 4Eh's mask, FindRecord::attribute).
constexpr std::uint8_t kAttrReadOnly = 0x01;
constexpr std::uint8_t kAttrHidden = 0x02;
constexpr std::uint8_t kAttrSystem = 0x04;
constexpr std::uint8_t kAttrFolder = 0x10;
constexpr std::uint8_t kAttrArchive = 0x20;
// Two marks that only the host search gives, and only to a search whose mask
// asks for them (the DOS search drops them from its mask): a symbolic link to
// a folder, which a walk over the tree does not follow, and an entry whose
// host name no DOS name can be, named with '?' for each byte DOS cannot hold.
// Without them in the mask, a link to a folder is a folder and such an entry
// is not returned. A search that asks for kAttrHostLink is a walk's look for
// folders: the host may give a plain file there without its size and
// read-only bit.
constexpr std::uint8_t kAttrHostLink = 0x40;
constexpr std::uint8_t kAttrHostForeignName = 0x80;

// Directory search (INT 21h 4Eh / 4Fh). `state` belongs to the platform
// (the DTA on DOS) and holds the record's own search, so that searches
// through different records run side by side; the other fields describe
// the entry found.
struct FindRecord {
    std::uint8_t state[64];
    ShortText name;
    std::uint8_t attribute;
    std::uint32_t size;
};
std::uint16_t FindFirst(const ShortText& pattern, std::uint8_t attributeMask, FindRecord& record);
std::uint16_t FindNext(FindRecord& record);

// Major version * 256 + minor (INT 21h 30h).
std::uint16_t Version();

// True where the shell that starts a program expands wildcards before the
// program sees its words (the host's shells), false on DOS, whose command
// interpreter passes them on as typed.
bool ShellExpandsPatterns();

// The line end of text meant for the platform's own tools to read: CR LF on
// DOS, LF on the host. (The programs' reports end their lines in CR LF on
// both.)
const char* NativeLineEnd();

// The environment block: `length` receives how many bytes may be read from
// the returned address (at most the variables within the scan limit, the
// count word and the program path). nullptr when the program's memory has
// no room for the part of the block that is used.
const std::uint8_t* EnvironmentBlock(std::uint16_t& length);

// The command tail as DOS passed it (PSP:80h on DOS), without the final CR.
ShortText CommandTail();

// What a program's first word asks of the program itself, when it is one of
// the platform's own switches: "/?" (help) on every target; on the host also
// "--help" and "--version", as the host's commands take them.
enum class Request : std::uint8_t { None, Help, Version };
Request RequestOf(const ShortText& firstWord);

// The screen stand-in: takes over the standard text output for the screen.
void ScreenInit();
// Blanks the window in the current attribute and homes the cursor.
void ScreenClear();
// Writes at the cursor; 0 or an error number.
std::uint16_t ScreenWrite(const void* bytes, std::uint16_t count);

[[noreturn]] void Exit(std::uint8_t code);

// Program memory, for giving memory back around a program start. Addresses
// are linear: segment * 16 + offset.
using Linear = std::uint32_t;
// Segment of the program segment prefix; its memory control block lies in
// the paragraph below it.
std::uint16_t ProgramSegment();
std::uint8_t FarRead(Linear address);
void FarWrite(Linear address, std::uint8_t value);
// A little-endian 16-bit word in one access (the archiver's hash chains).
std::uint16_t FarReadWord(Linear address);
void FarWriteWord(Linear address, std::uint16_t value);
// Copies `count` bytes; the two ranges do not overlap.
void FarCopy(Linear from, Linear to, std::uint16_t count);
// Bulk copies between far memory and the program's own data.
void FarGet(Linear from, void* to, std::uint16_t count);
void FarPut(const void* from, Linear to, std::uint16_t count);
// How many leading bytes of the ranges at `a` and `b` are equal, at most
// `limit` (at most 32 KB).
std::uint16_t FarMatch(Linear a, Linear b, std::uint16_t limit);
// The archiver's walk along a hash chain over its window, both in far
// memory (FarWalkChain): from the candidate at hand, along the links, to
// the first candidate whose word at probe - distance equals `want`. Each
// candidate's distance (position - candidate, modulo 64 KB) must rise above
// lastDistance and stay within reach, or the walk ends; it becomes
// lastDistance and counts in `tried`. The candidate after one that misses
// is the chain's word at chain + 2 * (candidate & mask). It runs for nearly
// every position the archiver packs: DOS takes it in 16-bit assembly, the
// window's segment loaded once a walk, and its record at a fixed place
// (dos_chain_walk, below).
struct ChainWalk {
    Linear probe;                // where a candidate's word is read at distance 0
    Linear chain;                // the chain's first entry
    std::uint16_t position;      // the position matched, modulo 64 KB
    std::uint16_t candidate;     // the candidate to try next, modulo 64 KB
    std::uint16_t lastDistance;  // of the candidate tried last (0 before the first)
    std::uint16_t reach;         // the largest distance allowed
    std::uint16_t want;          // the word at probe (of `position`)
    std::uint16_t mask;          // a candidate's chain slot: candidate & mask
    std::uint16_t tried;         // candidates tried so far, this one included
    std::uint16_t budget;        // the walk ends when `tried` reaches it on a miss
};
static_assert(sizeof(ChainWalk) == 24, "the DOS walk reads the fields by offset");
// Walks dos_chain_walk on: true at a candidate that matches (`candidate`
// names it); false when the walk ends, or when a candidate that misses
// brings `tried` to `budget`.
bool FarWalkChain();
// Where the heap begins: above everything the program's code, data and
// stack occupy, so that releasing the memory above the heap cuts into none
// of them.
Linear HeapBottom();
// The lowest byte the stack may grow into, and how many bytes lie free
// between it and the current stack position.
Linear StackBottom();
std::uint16_t StackPosition();
// INT 21h 4Ah on the block at `segment`; `paragraphs` receives what DOS
// hands back in BX (on failure the largest size possible).
std::uint16_t ResizeBlock(std::uint16_t segment, std::uint16_t& paragraphs);
// Puts back the interrupt vectors the start-up took over, or takes them again.
void SwapVectors();
// INT 21h 4B00h: runs `path` with the command tail (at most kMaxCommandTail
// characters reach it), passing the program's own environment; waits for
// it. 0 or a DOS error code.
std::uint16_t StartProgram(const ShortText& path, const ShortText& tail);
// INT 21h 4Dh: how the program StartProgram last ran ended, as DOS gives
// it: the termination type (kChildEnded...) in the high byte, the exit
// code in the low byte.
std::uint16_t ChildReturnCode();

}  // namespace dos

// The record FarWalkChain walks on, shared with its assembly on DOS.
extern "C" dos::ChainWalk dos_chain_walk;

// The two calls up from the platform. Each program defines its entry, which
// ends the run itself (Halt, or a failure's end) and never returns: the
// platform's start-up calls it last.
[[noreturn]] void ProgramMain();
// The run time's end of a run the user broke off (Ctrl-C): the platform
// calls it from its break handling; exit code 255.
[[noreturn]] void BreakRun();
