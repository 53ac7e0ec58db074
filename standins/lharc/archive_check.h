// The test that command S applies before it builds on an archive.
#pragma once
#include <cstdint>

#include "runtime.h"

// True when the open file of `size` bytes is a chain of sound level-0 member
// headers (size byte 22 + N, header sum, "-l??-" method, data inside the
// file), read by the library's one reader, ended by the end mark. Bytes
// after the end mark are allowed.
bool IsSoundArchive(ByteFile& archive, std::uint32_t size);
