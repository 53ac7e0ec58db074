// File-name and text helpers over ShortText and raw byte blocks. Pure
// functions: no file, console or global state.
#pragma once
#include <cstdint>

#include "dos_vocabulary.h"
#include "short_text.h"

constexpr std::uint16_t kBytesNotFound = 65535;

using dos::UpperChar;  // code page 437, as DOS compares names
ShortText UpperText(const ShortText& text);
// Removes characters of code 32 or less from the end, then from the start.
ShortText TrimText(const ShortText& text);
// Position (from 1) of the last dot in `dotPosition`, 0 when none; true when
// that dot starts an extension (no folder separator after it).
bool FindExtensionDot(const ShortText& name, std::uint16_t& dotPosition);
ShortText ReplaceExtension(const ShortText& name, const ShortText& extension);
using dos::IsFolderSeparator;
using dos::IsPathDelimiter;
ShortText DirectoryPart(const ShortText& path);
ShortText EnsureBackslash(const ShortText& directory);
std::uint16_t FindBytes(const void* block, std::uint16_t blockLength, const void* pattern,
                        std::uint16_t patternLength);
