// Shared by the host platform's files only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "dos_services.h"
#include "host_control.h"

namespace host {

// What the emulated DOS keeps that the test controls of host_control.h set
// or read (host_test_controls.cpp, linked into the test build alone).
struct EmulatedMemoryState {
    std::uint16_t stackFree;  // bytes below the stack position
    bool refuseResize;        // the next resize fails
    bool childResident;       // the next started program stays resident
    StartRecord lastStart;    // what the last program start was given
};
extern EmulatedMemoryState EmulatedMemory;  // host_program.cpp
extern std::string EnvironmentCopy;         // host_process.cpp

// A DOS name as a host path: drive letters dropped ("C:\X" is "/X", "C:X" is
// "X"), '\' turned into '/', each existing component found by exact name
// first, then case-insensitively. The last component keeps its spelling
// when nothing matches.
std::string HostPath(const ShortText& dosName);
// The same translation without looking at the file system.
std::string LiteralPath(const ShortText& dosName);
// HostPath with the last component as spelled: what a new file is created as,
// so that a file is never made or replaced under another spelling of its name.
std::string ExactPath(const ShortText& dosName);
// Every file of `exactPath`'s folder that DOS's case folding takes for its
// last component: the exact spelling first when it is there, then the
// others in name order.
std::vector<std::string> Spellings(const std::string& exactPath);
// True when `path`'s folder exists (for telling error 2 from error 3).
bool FolderExists(const std::string& path);
// True when the two are the same but for the case of ASCII letters (host
// names: no code page).
bool SameLetters(const std::string& a, const std::string& b);
// The folder the last directory search listed is kept open (host_search.cpp):
// a name in it, as the search found it, opens through the folder's handle
// (-1 with errno when it does not, or is not in that folder). Anything that
// changes names or starts a program forgets it.
int OpenInListedFolder(const ShortText& name, int flags);
void ForgetListing();
// errno to DOS error number.
std::uint16_t DosError(int error);
bool IsWritableMode(unsigned mode);
// A host time as DOS's date and time of a file, and back (host_files.cpp),
// in local time (TZ): GetFileDateTime and SetFileDateTime in dos_services.h
// say what each gives for what DOS cannot hold.
dos::DateTime DosDateTimeOf(std::int64_t seconds);
std::int64_t HostTimeOf(const dos::DateTime& stamp);

void StartEnvironment(int argc, char** argv);
// Ends the run through the run time when Ctrl-C came since the last call;
// every file call starts with it (FileCall), and so does a wait that a
// signal cut short.
void PollBreak();

// The file-call faults (host_faults.cpp, described in host_control.h).
// Every wrapper of the files and search groups starts with FileCall: 0 lets
// the call go on, kShortWrite (to Write alone) makes it store half of what
// it was asked, anything else is the error the call returns untouched.
enum class FileService : std::uint8_t {
    Open,
    Create,
    Read,
    Write,
    Seek,
    Close,
    Rename,
    Erase,
    DeviceInfo,
    FindFirst,
    FindNext,
    ReadAt,
    GetFileDateTime,
    SetFileDateTime,
    Commit
};
constexpr std::uint16_t kShortWrite = 0xFFFF;
extern bool FaultsArmed;
void StartFaults(int argc, char** argv);
std::uint16_t CountFileCall(FileService service, const ShortText* name, long handle, unsigned count,
                            const ShortText* target);
inline std::uint16_t FileCall(FileService service, const ShortText* name, long handle = -1,
                              unsigned count = 0, const ShortText* target = nullptr)
{
    PollBreak();
    // A call that makes, renames or erases a name: the folder the last search
    // listed may change, so its listing is forgotten here, for every such call.
    if (service == FileService::Create || service == FileService::Rename ||
        service == FileService::Erase)
        ForgetListing();
    return FaultsArmed ? CountFileCall(service, name, handle, count, target) : 0;
}
// Write without the fault hook, for the platform's own output (the screen).
std::uint16_t WriteHandle(int fd, const void* buffer, std::uint16_t count, std::uint16_t& written);

}  // namespace host
