/*
 * Walks an archive from member to member, reading each header into one static buffer, testing it
 * and stepping over its packed data, until a zero size byte ends the chain.
 */
#include "archive_check.h"

#include "byte_order.h"
#include "lzh_writer.h"

namespace {

std::uint8_t header[kMaxMemberHeader];

bool IsSoundHeader(unsigned length)
{
    unsigned n = header[21];
    // With N = 5 the size byte is 27 and length is 29.
    if (length < 24 || length != 24u + n) return false;
    if (header[2] != '-' || header[3] != 'l' || header[6] != '-' || header[20] != 0) return false;
    unsigned sum = 0;
    for (unsigned i = 2; i < length; ++i) sum += header[i];
    return (sum & 0xFF) == header[1];
}

}  // namespace

bool IsSoundArchive(ByteFile& archive, std::uint32_t size)
{
    std::uint32_t at = 0;
    for (;;) {
        if (at >= size) return false;  // no end mark
        SeekFile(archive, at);
        if (ReadBlock(archive, header, 1) != 1) return false;
        if (header[0] == 0) return true;
        unsigned length = 2u + header[0];
        if (ReadBlock(archive, header + 1, static_cast<std::uint16_t>(length - 1)) != length - 1)
            return false;
        if (!IsSoundHeader(length)) return false;
        // The whole header was read, so it lies inside the file.
        std::uint32_t packed = Get32(header + 7);
        // Subtracting from size cannot wrap here, whereas at + length + packed could for a huge
        // packed size and so pass.
        if (packed > size - at - length) return false;
        at += length + packed;
    }
}
