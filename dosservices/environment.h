// The programs' surroundings: DOS version, environment variables, file
// existence and the search for a program along the PATH. The *In forms
// read an environment block handed to them as bytes; the plain forms read
// the running program's own block.
#pragma once
#include <cstdint>

#include "short_text.h"

// How a search decides that a candidate exists.
using ExistsProbe = bool (*)(const ShortText& name);

// The environment's variable list is searched within this many bytes.
constexpr std::uint16_t kEnvScanLimit = 32767;
// The program path's NUL must lie within this many bytes after the count.
constexpr std::uint16_t kProgramPathScan = 100;

std::uint16_t QueryDosVersion();

ShortText GetEnvValueIn(const std::uint8_t* block, std::uint16_t length, const ShortText& name);
ShortText GetEnvValue(const ShortText& name);

// True when the file can be opened with the process-wide access mode.
bool FileExists(const ShortText& name);

bool FindOnPathIn(const std::uint8_t* block, std::uint16_t length, std::uint16_t dosVersion,
                  ExistsProbe exists, const ShortText& name, ShortText& fullName);
bool FindOnPath(const ShortText& name, ShortText& fullName);
