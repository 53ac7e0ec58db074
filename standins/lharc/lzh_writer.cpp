#include "lzh_writer.h"

#include "byte_order.h"
#include "crc16.h"
#include "lharc_state.h"
#include "lz5_encoder.h"

namespace {

ByteFile source;
std::uint8_t header[kMaxMemberHeader];

// Copies at most `size` bytes of the source from its start, the size it had
// when opened: a source that grows while it is read (the archive itself
// under another spelling) cannot keep the copy going. Gives the byte count
// and the CRC.
std::uint32_t CopyStored(ByteFile& archive, std::uint32_t size, std::uint16_t& crc)
{
    SeekFile(source, 0);
    std::uint32_t total = 0;
    crc = 0;
    while (total < size) {
        std::uint32_t left = size - total;
        std::uint16_t want = left < kTransferSize ? static_cast<std::uint16_t>(left)
                                                  : static_cast<std::uint16_t>(kTransferSize);
        std::uint16_t got = ReadBlock(source, TransferBuffer, want);
        if (got == 0) break;
        crc = Crc16Update(crc, TransferBuffer, got);
        WriteBlock(archive, TransferBuffer, got);
        total += got;
    }
    return total;
}

}  // namespace

unsigned EncodeMemberHeader(std::uint8_t* at, MemberMethod method, std::uint32_t packed,
                            std::uint32_t original, const ShortText& name, std::uint16_t crc)
{
    const char* id = method == MemberMethod::Lz5 ? "-lz5-" : "-lh0-";
    // Callers refuse longer names; the cut keeps the header inside its buffer.
    unsigned n = name.len < kMaxMemberName ? name.len : kMaxMemberName;
    at[0] = static_cast<std::uint8_t>(22 + n);
    for (unsigned i = 0; i < 5; ++i) at[2 + i] = static_cast<std::uint8_t>(id[i]);
    Put32(at + 7, packed);
    Put32(at + 11, original);
    Put16(at + 15, kMemberTime);
    Put16(at + 17, kMemberDate);
    at[19] = 0x20;  // archive attribute
    at[20] = 0;     // header level
    at[21] = static_cast<std::uint8_t>(n);
    for (unsigned i = 0; i < n; ++i) at[22 + i] = name.ch[i];
    Put16(at + 22 + n, crc);
    unsigned sum = 0;
    for (unsigned i = 2; i < 24 + n; ++i) sum += at[i];
    at[1] = static_cast<std::uint8_t>(sum & 0xFF);
    return 24 + n;
}

MemberMethod AddMember(ByteFile& archive, std::uint32_t& archiveEnd, const ShortText& sourceName,
                       const ShortText& memberName)
{
    AssignFile(source, sourceName);
    ResetFile(source);
    std::uint32_t expected = FileSizeOf(source);
    std::uint32_t headerAt = archiveEnd;
    // A place holder of the right length; the real header follows the data.
    unsigned headerLength = EncodeMemberHeader(header, MemberMethod::Stored, 0, 0, memberName, 0);
    WriteBlock(archive, header, static_cast<std::uint16_t>(headerLength));
    std::uint32_t dataAt = headerAt + headerLength;

    MemberMethod method = MemberMethod::Lz5;
    Lz5Outcome outcome{};
    if (expected == 0 || !PackLz5(source, archive, expected, outcome) ||
        outcome.packed >= outcome.original) {
        method = MemberMethod::Stored;
        SeekFile(archive, dataAt);
        outcome.original = CopyStored(archive, expected, outcome.crc);
        outcome.packed = outcome.original;
    }
    CloseFile(source);

    EncodeMemberHeader(header, method, outcome.packed, outcome.original, memberName, outcome.crc);
    SeekFile(archive, headerAt);
    WriteBlock(archive, header, static_cast<std::uint16_t>(headerLength));
    archiveEnd = dataAt + outcome.packed;
    SeekFile(archive, archiveEnd);
    return method;
}

void WriteEndMark(ByteFile& archive)
{
    const std::uint8_t mark = 0;
    WriteBlock(archive, &mark, 1);
}
