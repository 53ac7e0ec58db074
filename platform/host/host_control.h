// The host platform's controls over its emulated DOS, for tests that drive
// the cases a real DOS machine rarely shows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// Emulated memory: the program segment prefix at kProgramSegment, memory up
// to `memoryTop` (a segment), the stack with `stackFree` bytes below its
// position. The run time's heap keeps its own state: a test that starts the
// memory afresh starts the heap afresh too (ResetProgramMemory in the unit
// tests' support).
constexpr std::uint16_t kProgramSegment = 0x0800;
void ResetMemory(std::uint16_t memoryTop = 0xA000, std::uint16_t stackFree = 0x7000);
void SetStackFree(std::uint16_t bytes);
// The next resize request fails with DOS error 7 (memory blocks destroyed).
void RefuseNextResize();
// The next started program leaves a block resident right above the
// program's own, as a TSR would.
void LeaveNextChildResident();
std::uint16_t ProgramBlockSize();

struct StartRecord {
    std::string path;
    std::string tail;
    int count;
    std::uint16_t blockSize;  // the program's block while the child ran
};
const StartRecord& LastStart();

// Replaces the environment block (the variables, the double NUL, count, path).
void UseEnvironment(const std::string& block);

// The directory searches whose entries the host holds: each FindFirst
// begins one, and it is given back when a record reaches its end.
std::size_t SearchesUnderWay();

// File-call faults, for whole runs of the host programs, set from the
// environment at start-up (host_faults.cpp). A "file call" is any call of the
// files and search groups: Open, Create, Read, Write, Seek, Close, Rename,
// Erase, DeviceInfo, FindFirst, FindNext, ReadAt, GetFileDateTime,
// SetFileDateTime, Commit (CreateNew counts and is logged as a Create). The
// platform's own screen output is none. Each process
// counts its own calls from 1.
//
//   SFX_FAULT      comma-separated fields:
//     call=N         the Nth file call of the process fails ...
//     error=E        ... returning DOS error E (1-255) and doing nothing, or
//     short          ... if it is a Write, storing half the bytes asked (as
//                    a full disk does: no error, fewer bytes written; the run
//                    time reports it as 101); any other call goes on unharmed
//     signal         ... being met by a SIGTERM just before it is made: the
//                    run breaks off there, as on Ctrl-C (end rescue, 255)
//     count          no fault: each call is logged (to stderr without a log)
//     program=NAME   only in a process whose program name (the last part of
//                    argv[0]) is NAME, regardless of case, e.g. LHARC.EXE
//     arg=WORD       only when the first argument is WORD, regardless of case
//                    (LHARC.EXE A or S)
//   SFX_FAULT_LOG  a file to which each selected process appends one line
//                  per file call: "PROGRAM PID N SERVICE [NAME] [NAME]
//                  [handle=H] [count=C]" (the count of a Read, ReadAt or Write),
//                  with " FAULT ..." on the faulted one.
//                  Any number of processes may share it.
//
// A value that cannot be read ends the process with exit code 2 and a line
// on stderr, so that a mistyped control never passes for a run without
// faults. Without SFX_FAULT the wrappers test one false flag and nothing
// else changes. LHARC.EXE, which sfxwrap starts through COMMAND.COM (a plain
// host program without these calls), inherits the variables; program= picks
// the process to fault.

}  // namespace host
