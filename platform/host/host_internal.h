// Shared by the host platform's files only.
#pragma once
#include <cstdint>
#include <string>

#include "dos_services.h"

namespace host {

// A DOS name as a host path: drive letters dropped ("C:\X" is "/X", "C:X" is
// "X"), '\' turned into '/', each existing component found by exact name
// first, then case-insensitively. The last component keeps its spelling
// when nothing matches.
std::string HostPath(const ShortText& dosName);
// The same translation without looking at the file system.
std::string LiteralPath(const ShortText& dosName);
// True when `path`'s folder exists (for telling error 2 from error 3).
bool FolderExists(const std::string& path);
// errno to DOS error number.
std::uint16_t DosError(int error);
bool IsWritableMode(unsigned mode);

void StartEnvironment(int argc, char** argv);
// Ends the run through the run time when Ctrl-C came since the last call;
// every DOS call of the host platform starts with it.
void PollBreak();

}  // namespace host
