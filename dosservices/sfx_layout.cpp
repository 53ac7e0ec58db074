#include "sfx_layout.h"

#include "byte_order.h"
#include "text_helpers.h"

namespace {

// Offsets 2 and 3 must lie among the bytes read.
constexpr unsigned kMethodTestEnd = 4;

bool HeaderAt(ByteFile& file, std::uint32_t position, HeaderBuffer& header,
              std::uint16_t& delivered)
{
    SeekFile(file, position);
    delivered = ReadBlock(file, header, kHeaderFixedLength);
    return IsMemberHeader(header, delivered);
}

}  // namespace

bool IsMemberHeader(const std::uint8_t* header, unsigned valid)
{
    return valid >= kMethodTestEnd && header[2] == 0x2D && header[3] == 0x6C;
}

std::uint32_t LocateArchive(ByteFile& file, HeaderBuffer& header, std::uint16_t& delivered)
{
    if (HeaderAt(file, kComArchiveOffset, header, delivered)) return kComArchiveOffset;
    if (HeaderAt(file, kExeArchiveOffset, header, delivered)) return kExeArchiveOffset;
    return 0;
}

std::uint32_t LocateArchive(ByteFile& file, HeaderBuffer& header)
{
    std::uint16_t delivered = 0;
    return LocateArchive(file, header, delivered);
}

ShortText StubBatchName(const std::uint8_t* field)
{
    ShortText name = UpperText(TrimText(MakeText(field, kBatchNameLength)));
    for (unsigned pos = 1; pos <= name.len; ++pos) {
        if (name.At(pos) == '.') {
            if (name.len > pos + 3) name.len = static_cast<std::uint8_t>(pos + 3);
            return name;
        }
    }
    // No dot: the trimmed, upper-cased text, which then never equals a
    // member name that has an extension.
    return name;
}
