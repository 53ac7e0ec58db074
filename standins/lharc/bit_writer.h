// The packed stream's bits, highest first, to a file or only counted. A
// limit caps what reaches the file: once the stream would reach `limit`
// bytes nothing more is written and BitsOver() turns true, so that fewer than
// `limit` bytes ever land in the file.
#pragma once
#include <cstdint>

#include "runtime.h"

// `file` null: count only.
void BitsStart(ByteFile* file, std::uint32_t limit);
// The low `count` bits of `value` (count at most 16).
void PutBits(unsigned count, unsigned value);
bool BitsOver();
// Pads the last byte with zero bits and writes what is left; gives the
// stream's size in bytes.
std::uint32_t BitsFinish();
