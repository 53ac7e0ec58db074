/*
 * Reads the header at a given place with one block read and lets StepAt sort the bytes that
 * arrived into member, end mark or break. The checksum test is a separate call on a header already
 * filled that way.
 */
#include "member_chain.h"

bool ReadMemberHeader(ByteFile& file, std::uint32_t position, MemberHeader& header, ChainEnd& end)
{
    SeekFile(file, position);
    header.delivered = ReadBlock(file, header.bytes, kHeaderRoom);
    switch (StepAt(header.bytes, header.delivered)) {
    case WalkStep::EndMark: end = ChainEnd::EndMark; return false;
    case WalkStep::Broken:
        if (header.delivered == 0)
            end = ChainEnd::NoEndMark;
        else if (header.delivered < kHeaderFixedLength)
            end = ChainEnd::CutHeader;
        else
            end = ChainEnd::Broken;
        return false;
    case WalkStep::Member: break;
    }
    unsigned nameLength = header.bytes[kNameLengthOffset];
    unsigned have = header.delivered - kHeaderFixedLength;
    // A file that ends inside the name still yields the part it holds: 4 bytes there of a 12-byte
    // name give a storedName of 4.
    if (have > nameLength) have = nameLength;
    header.storedName = MakeText(header.bytes + kHeaderFixedLength, have);
    header.complete = LzhMemberOf(header.bytes, header.delivered, position, header.member);
    return true;
}

bool HeaderChecksumHolds(const MemberHeader& header)
{
    unsigned counted = header.bytes[kHeaderSizeOffset];
    if (2u + counted > header.delivered) return false;
    // The sum wraps at eight bits: 200 + 100 gives 44.
    std::uint8_t sum = 0;
    for (unsigned i = 2; i < 2u + counted; ++i)
        sum = static_cast<std::uint8_t>(sum + header.bytes[i]);
    return sum == header.bytes[1];
}
