// Command S's output: the stub and the archive as a COM program, or behind
// an EXE header when the whole would not load as a COM program.
#pragma once
#include <cstdint>

#include "runtime.h"
#include "short_text.h"

constexpr unsigned kExeHeaderSize = 32;
// DOS loads a COM file of at most FF00h bytes into one 64 KB segment, with
// the stack at its top; 2 KB are kept free of loaded bytes for that stack.
constexpr std::uint32_t kMaxComSize = 0xFF00 - 0x800;

bool FitsAsCom(std::uint32_t archiveSize);

// The EXE header for a stub that runs as it does in a COM file: its image is
// the stub alone (the archive is an overlay DOS does not load), entered at
// FFF0:0100 with the stack at FFF0:FFFE, so that CS = SS = the PSP.
void EncodeExeHeader(std::uint8_t* header);

// Writes the open, new `result` from the open archive of `archiveSize` bytes.
void WriteSelfExtracting(ByteFile& archive, std::uint32_t archiveSize, bool asCom,
                         ByteFile& result);
