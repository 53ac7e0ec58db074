// The host platform's controls over its emulated DOS, for tests that drive
// the cases a real DOS machine rarely shows.
#pragma once
#include <cstdint>
#include <string>

namespace host {

// Emulated memory: the program segment prefix at kProgramSegment, memory up
// to `memoryTop` (a segment), the stack with `stackFree` bytes below its
// position. Resets the heap as well.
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

}  // namespace host
