// The programs' surroundings: DOS version, environment variables, file
// existence and the search for a program along the PATH. The *In forms
// read an environment block handed to them as bytes; the plain forms read
// the running program's own block.
#pragma once
#include <cstdint>

#include "dos_vocabulary.h"
#include "short_text.h"

using dos::kEnvScanLimit;
using dos::kProgramPathScan;

// How a search decides that a candidate exists.
using ExistsProbe = bool (*)(const ShortText& name);

std::uint16_t QueryDosVersion();

ShortText GetEnvValueIn(const std::uint8_t* block, std::uint16_t length, const ShortText& name);
ShortText GetEnvValue(const ShortText& name);

// True when the file can be opened with the process-wide access mode.
bool FileExists(const ShortText& name);
// True when the file can be opened for reading, whatever the access mode.
bool FileReadable(const ShortText& name);
// What DOS answers when the name is opened as an existing file for reading:
// 0 (the file was there and is closed again), 2 file not found, or another
// error: a folder, a device that refuses, a name DOS will not take. The name
// reaches the platform whole (as in FileExists and FileReadable), so that
// the name probed is the name a creation makes.
std::uint16_t OpenAnswer(const ShortText& name);

// Where FindOnPath found the file.
enum class PathPlace : std::uint8_t { None, AsNamed, ProgramFolder, PathEntry };

bool FindOnPathIn(const std::uint8_t* block, std::uint16_t length, std::uint16_t dosVersion,
                  ExistsProbe exists, const ShortText& name, ShortText& fullName,
                  PathPlace* place = nullptr);
// Each try opens the candidate for reading only.
bool FindOnPath(const ShortText& name, ShortText& fullName, PathPlace* place = nullptr);
// True when the file lies where a command interpreter finds a program: in
// the current folder or along PATH (the program's own folder not counted).
bool FoundByInterpreter(const ShortText& name);
