// The layout of a self-extracting file as both programs read it: a stub,
// then a level-0 LZH archive at 1290 (COM stub) or 1322 (EXE stub).
#pragma once
#include <cstdint>

#include "archiver_contract.h"
#include "runtime.h"
#include "short_text.h"

// Fixed part of a member header: offsets 0 to 21.
constexpr unsigned kHeaderFixedLength = 22;
constexpr unsigned kHeaderSizeOffset = 0;
constexpr unsigned kPackedSizeOffset = 7;
constexpr unsigned kOriginalSizeOffset = 11;
constexpr unsigned kNameLengthOffset = 21;
// Name, then the CRC-16 of the stored file.
constexpr unsigned kHeaderCrcLength = 2;

using HeaderBuffer = std::uint8_t[kHeaderFixedLength];

// The archive offset (1290 or 1322), or 0 when the file is no self-extracting
// file. On success `header` holds the first fixed part and the file stands
// right behind it, at the first member name.
std::uint32_t LocateArchive(ByteFile& file, HeaderBuffer& header);
// The same; `delivered` receives how many bytes of that fixed part the file
// held: fewer than 22 when the file ends inside it, and the rest of `header`
// is then left over from an earlier read.
std::uint32_t LocateArchive(ByteFile& file, HeaderBuffer& header, std::uint16_t& delivered);

// Tests only the bytes `valid` says were read: offsets 2 and 3 hold "-l".
bool IsMemberHeader(const std::uint8_t* header, unsigned valid = kHeaderFixedLength);
// The walks over the members are lzh_header.h's.
ShortText StubBatchName(const std::uint8_t* field);
