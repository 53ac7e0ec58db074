// Program memory and program start, over an emulated DOS memory: program
// segment prefix, memory control block, the heap above a 64 KB program
// segment and the memory top, so that giving memory back around a program
// start runs as on DOS.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "host_control.h"
#include "host_internal.h"

extern char** environ;

namespace {

constexpr std::size_t kMemorySize = 0x110000;  // 1 MB and the high area
std::uint8_t memory[kMemorySize];
bool initialised;
std::uint16_t residentAt;  // a block above the program's own, 0 when none

void Ready()
{
    if (!initialised) host::ResetMemory();
}

void PutWord(dos::Linear at, std::uint16_t value) { Put16(memory + at, value); }

std::uint16_t GetWord(dos::Linear at) { return Get16(memory + at); }

dos::Linear McbAddress() { return (static_cast<dos::Linear>(host::kProgramSegment) - 1) * 16; }

// How the last child ended, in INT 21h 4Dh's form.
std::uint16_t childReturnCode;

// Runs the interpreter and returns only when it has ended. While it runs the
// program ignores Ctrl-C, the quit key, the end of its terminal and a plain
// kill, as system(3) does for the first two: they reach the child, which has
// them at their defaults, and the program goes on to judge what the child
// left. The wait is repeated until it has the child's end, whatever cuts it
// short, so that nothing the child does can come after the program's next
// step.
std::uint16_t RunChild(const std::string& program, std::vector<char*>& argv)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction childDefault {};
    childDefault.sa_handler = SIG_DFL;
    sigemptyset(&childDefault.sa_mask);
    constexpr int kHeld[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};
    constexpr unsigned kHeldCount = sizeof kHeld / sizeof kHeld[0];
    struct sigaction oldHeld[kHeldCount] {
    }, oldChild{};
    for (unsigned i = 0; i < kHeldCount; ++i) sigaction(kHeld[i], &ignore, &oldHeld[i]);
    // An inherited SIG_IGN for SIGCHLD would let the child vanish unwaited.
    sigaction(SIGCHLD, &childDefault, &oldChild);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : kHeld) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    // What the program changes in the folders is seen by the next search.
    host::ForgetListing();
    pid_t child = 0;
    int error = posix_spawn(&child, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    std::uint16_t result = 0;
    childReturnCode = 0;
    if (error != 0) {
        result = host::DosError(error);
    } else {
        int status = 0;
        for (;;) {
            pid_t ended = waitpid(child, &status, 0);
            if (ended == child && (WIFEXITED(status) || WIFSIGNALED(status))) break;
            // No such child any more: nothing is left to wait for.
            if (ended < 0 && errno == ECHILD) {
                status = W_EXITCODE(1, 0);
                break;
            }
        }
        childReturnCode = WIFEXITED(status)
                              ? static_cast<std::uint16_t>(WEXITSTATUS(status))
                              : static_cast<std::uint16_t>(dos::kChildEndedByBreak << 8);
    }
    sigaction(SIGCHLD, &oldChild, nullptr);
    for (unsigned i = kHeldCount; i-- > 0;) sigaction(kHeld[i], &oldHeld[i], nullptr);
    return result;
}

}  // namespace

namespace host {

void ResetMemory(std::uint16_t memoryTop, std::uint16_t stackBytes)
{
    // The first reset finds the memory as the loader left it, all zero: its
    // pages need no touching (a run that decodes a small member would spend
    // more on that than on the member).
    if (initialised) std::memset(memory, 0, sizeof memory);
    initialised = true;
    dos::Linear mcb = McbAddress();
    memory[mcb + dos::kMcbSignature] = 'Z';
    PutWord(mcb + dos::kMcbOwner, kProgramSegment);
    PutWord(mcb + dos::kMcbSize, static_cast<std::uint16_t>(memoryTop - kProgramSegment));
    dos::Linear psp = static_cast<dos::Linear>(kProgramSegment) * 16;
    memory[psp] = 0xCD;
    memory[psp + 1] = 0x20;
    PutWord(psp + dos::kPspMemoryTop, memoryTop);
    EmulatedMemory.stackFree = stackBytes;
    EmulatedMemory.refuseResize = false;
    EmulatedMemory.childResident = false;
    residentAt = 0;
    EmulatedMemory.lastStart = StartRecord{};
}

EmulatedMemoryState EmulatedMemory;

std::uint16_t ProgramBlockSize()
{
    Ready();
    return GetWord(McbAddress() + dos::kMcbSize);
}

}  // namespace host

namespace dos {

std::uint16_t ProgramSegment()
{
    Ready();
    return host::kProgramSegment;
}

std::uint8_t FarRead(Linear address)
{
    Ready();
    return address < kMemorySize ? memory[address] : 0xFF;
}

void FarWrite(Linear address, std::uint8_t value)
{
    Ready();
    if (address < kMemorySize) memory[address] = value;
}

std::uint16_t FarReadWord(Linear address)
{
    return static_cast<std::uint16_t>(FarRead(address) | FarRead(address + 1) << 8);
}

void FarWriteWord(Linear address, std::uint16_t value)
{
    FarWrite(address, static_cast<std::uint8_t>(value));
    FarWrite(address + 1, static_cast<std::uint8_t>(value >> 8));
}

void FarCopy(Linear from, Linear to, std::uint16_t count)
{
    Ready();
    if (from + count > kMemorySize || to + count > kMemorySize) return;
    std::memmove(memory + to, memory + from, count);
}

void FarGet(Linear from, void* to, std::uint16_t count)
{
    Ready();
    auto* bytes = static_cast<std::uint8_t*>(to);
    if (from + count <= kMemorySize) {
        std::memcpy(bytes, memory + from, count);
        return;
    }
    for (std::uint16_t i = 0; i < count; ++i)
        bytes[i] = from + i < kMemorySize ? memory[from + i] : 0xFF;
}

void FarPut(const void* from, Linear to, std::uint16_t count)
{
    Ready();
    if (to + count > kMemorySize) return;
    std::memcpy(memory + to, from, count);
}

std::uint16_t FarMatch(Linear a, Linear b, std::uint16_t limit)
{
    Ready();
    if (a + limit > kMemorySize || b + limit > kMemorySize) return 0;
    std::uint16_t length = 0;
    while (length < limit && memory[a + length] == memory[b + length]) ++length;
    return length;
}

bool FarWalkChain()
{
    ChainWalk& walk = dos_chain_walk;
    for (;;) {
        std::uint16_t distance = static_cast<std::uint16_t>(walk.position - walk.candidate);
        if (distance <= walk.lastDistance || distance > walk.reach) return false;
        walk.lastDistance = distance;
        ++walk.tried;
        if (FarReadWord(walk.probe - distance) == walk.want) return true;
        if (walk.tried >= walk.budget) return false;
        walk.candidate = FarReadWord(walk.chain + 2u * (walk.candidate & walk.mask));
    }
}

// The 64 KB program segment holds code, data and stack; the heap starts above it.
Linear HeapBottom() { return (static_cast<Linear>(host::kProgramSegment) + 0x1000) * 16; }

Linear StackBottom() { return static_cast<Linear>(host::kProgramSegment) * 16 + 0x8000; }

std::uint16_t StackPosition()
{
    Ready();
    return host::EmulatedMemory.stackFree;
}

std::uint16_t ResizeBlock(std::uint16_t segment, std::uint16_t& paragraphs)
{
    Ready();
    if (segment != host::kProgramSegment) return dos::kErrInvalidBlock;
    if (host::EmulatedMemory.refuseResize) {
        host::EmulatedMemory.refuseResize = false;
        return dos::kErrMemoryBlocksDestroyed;
    }
    std::uint32_t limit = residentAt != 0
                              ? residentAt
                              : GetWord(static_cast<Linear>(segment) * kParagraph + kPspMemoryTop);
    if (static_cast<std::uint32_t>(segment) + paragraphs > limit) {
        paragraphs = static_cast<std::uint16_t>(limit - segment);
        return dos::kErrNotEnoughMemory;
    }
    PutWord(McbAddress() + dos::kMcbSize, paragraphs);
    return 0;
}

void SwapVectors() {}

std::uint16_t StartProgram(const ShortText& path, const ShortText& tail)
{
    Ready();
    ShortText shownPath = LeftPart(path, kMaxDosName);
    ShortText shownTail = LeftPart(tail, kMaxCommandTail);
    host::StartRecord& start = host::EmulatedMemory.lastStart;
    start.path.assign(reinterpret_cast<const char*>(shownPath.ch), shownPath.len);
    start.tail.assign(reinterpret_cast<const char*>(shownTail.ch), shownTail.len);
    ++start.count;
    start.blockSize = host::ProgramBlockSize();
    // The child owns what was released: whatever lay there is gone.
    std::uint32_t end =
        GetWord(static_cast<Linear>(host::kProgramSegment) * kParagraph + kPspMemoryTop);
    std::uint32_t from = static_cast<std::uint32_t>(host::kProgramSegment) + start.blockSize;
    if (from < end) std::memset(memory + from * 16, 0xCC, (end - from) * 16);
    if (host::EmulatedMemory.childResident) {
        host::EmulatedMemory.childResident = false;
        residentAt = static_cast<std::uint16_t>(host::kProgramSegment + host::ProgramBlockSize());
    }
    if (shownPath.len == 0) return dos::kErrFileNotFound;

    std::string program = host::HostPath(shownPath);
    // The tail's words become the interpreter's arguments.
    std::vector<std::string> words;
    unsigned at = 0;
    unsigned wordStart = 0;
    while (NextWord(shownTail.ch, shownTail.len, at, wordStart))
        words.emplace_back(reinterpret_cast<const char*>(shownTail.ch) + wordStart, at - wordStart);
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    return RunChild(program, argv);
}

std::uint16_t ChildReturnCode() { return childReturnCode; }

}  // namespace dos

dos::ChainWalk dos_chain_walk;
