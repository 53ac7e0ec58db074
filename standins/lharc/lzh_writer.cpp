#include "lzh_writer.h"

#include "byte_order.h"
#include "crc16.h"
#include "encoder_state.h"
#include "lh_encoder.h"
#include "lharc_state.h"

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
        std::uint16_t got = ReadBlock(source, Encoder.transfer, want);
        if (got == 0) break;
        crc = Crc16Update(crc, Encoder.transfer, got);
        WriteBlock(archive, Encoder.transfer, got);
        total += got;
    }
    return total;
}

const LhMethod& MethodOf(MemberMethod method)
{
    return method == MemberMethod::Lh5 ? kLh5 : method == MemberMethod::Lh6 ? kLh6 : kLh7;
}

LhOutcome packedOutcome;

// The window that packs `size` bytes best: the smallest one that reaches
// back over all of it (a wider window over data it cannot fill only costs
// a wider count field).
MemberMethod MethodFor(std::uint32_t size)
{
    return size <= kLh5.maxDistance + 1   ? MemberMethod::Lh5
           : size <= kLh6.maxDistance + 1 ? MemberMethod::Lh6
                                          : MemberMethod::Lh7;
}

// Takes the memory for the method that fits `size`, or, when the heap
// cannot give it, for the widest smaller window it can (`littleMemory`
// set); Stored when not even the smallest fits.
MemberMethod ReserveFor(std::uint32_t size, bool& littleMemory)
{
    MemberMethod wanted = MethodFor(size);
    for (auto method = wanted; method != MemberMethod::Stored;
         method = static_cast<MemberMethod>(static_cast<unsigned>(method) - 1)) {
        littleMemory = method != wanted;
        if (ReserveLhEncoder(MethodOf(method), size, littleMemory)) return method;
    }
    littleMemory = true;
    return MemberMethod::Stored;
}

// One encode, written at once; stored when it does not make the member
// smaller.
MemberMethod PackMember(ByteFile& archive, std::uint32_t size, bool& littleMemory)
{
    littleMemory = false;
    if (size == 0) return MemberMethod::Stored;
    MemberMethod method = ReserveFor(size, littleMemory);
    if (method == MemberMethod::Stored) return method;
    SeekFile(source, 0);
    bool packed = PackLh(source, size, MethodOf(method), &archive, size, packedOutcome);
    ReleaseLhEncoder();
    return packed ? method : MemberMethod::Stored;
}

}  // namespace

unsigned EncodeMemberHeader(std::uint8_t* at, MemberMethod method, std::uint32_t packed,
                            std::uint32_t original, const dos::DateTime& stamp,
                            const ShortText& name, std::uint16_t crc)
{
    // Callers refuse longer names; the cut keeps the header inside its buffer.
    unsigned n = name.len < kMaxMemberName ? name.len : kMaxMemberName;
    at[0] = static_cast<std::uint8_t>(22 + n);
    at[2] = '-';
    at[3] = 'l';
    at[4] = 'h';
    at[5] = static_cast<std::uint8_t>(method == MemberMethod::Stored ? '0' : MethodOf(method).id);
    at[6] = '-';
    Put32(at + 7, packed);
    Put32(at + 11, original);
    Put16(at + 15, stamp.time);
    Put16(at + 17, stamp.date);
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
                       const ShortText& memberName, bool& littleMemory)
{
    AssignFile(source, sourceName);
    ResetFile(source);
    std::uint32_t expected = FileSizeOf(source);
    dos::DateTime stamp = FileDateTimeOf(source);
    std::uint32_t headerAt = archiveEnd;
    // A place holder of the right length; the real header follows the data.
    unsigned headerLength =
        EncodeMemberHeader(header, MemberMethod::Stored, 0, 0, stamp, memberName, 0);
    WriteBlock(archive, header, static_cast<std::uint16_t>(headerLength));
    std::uint32_t dataAt = headerAt + headerLength;

    MemberMethod method = PackMember(archive, expected, littleMemory);
    LhOutcome outcome{};
    if (method != MemberMethod::Stored) {
        outcome = packedOutcome;
    } else {
        SeekFile(archive, dataAt);
        outcome.original = CopyStored(archive, expected, outcome.crc);
        outcome.packed = outcome.original;
    }
    CloseFile(source);

    EncodeMemberHeader(header, method, outcome.packed, outcome.original, stamp, memberName,
                       outcome.crc);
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
