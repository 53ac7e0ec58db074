#include "lzh_header.h"

#include "byte_order.h"
#include "crc16.h"
#include "sfx_layout.h"

namespace {

// Offsets of the fixed parts beyond sfx_layout.h's (the sizes, the name's
// length). Levels 0 and 1: the size byte counts the bytes from offset 2 on;
// level 2: a 16-bit size of the whole header.
constexpr unsigned kSumOffset = 1;
constexpr unsigned kMethodAt = 2;
constexpr unsigned kTimeAt = 15;
constexpr unsigned kDateAt = 17;
constexpr unsigned kAttributeAt = 19;
constexpr unsigned kLevelAt = 20;
constexpr unsigned kLevel2CrcAt = 21;
constexpr unsigned kLevel2Base = 26;  // through the first extended header's size
// Levels 0 and 1 after the name: its CRC-16; level 1 then the OS byte and
// the first extended header's size.
constexpr unsigned kLevel1Tail = 5;

// Extended headers: a type byte, its data, the next one's size (0: none).
constexpr std::uint8_t kExtCommon = 0x00;  // level 2: the header CRC
constexpr std::uint8_t kExtName = 0x01;
constexpr std::uint8_t kExtFolder = 0x02;
constexpr std::uint8_t kExtAttribute = 0x40;
constexpr std::uint8_t kExtUnixTime = 0x54;
constexpr unsigned kExtRoom = 3 + 255;  // type, the longest name kept, next size

std::uint16_t ReadAt(ByteFile& file, std::uint32_t position, std::uint8_t* bytes,
                     std::uint16_t count)
{
    SeekFile(file, position);
    return ReadBlock(file, bytes, count);
}

LzhStep Fault(LzhHeader& header, HeaderFault fault)
{
    header.fault = fault;
    return LzhStep::Damaged;
}

// Appends `count` name bytes that stand at `position`; a folder's (`folder`)
// with each separator as '\' and one at its end: Unix archivers end each
// folder with 0xFF, DOS ones with '\' or '/'.
void AppendStored(ShortText& name, ByteFile& file, std::uint32_t position, unsigned count,
                  bool folder)
{
    std::uint8_t bytes[255];
    unsigned got = ReadAt(file, position, bytes, static_cast<std::uint16_t>(count));
    for (unsigned i = 0; i < got; ++i) {
        std::uint8_t c = bytes[i];
        AppendChar(name, folder && (c == 0xFF || c == '/') ? static_cast<std::uint8_t>('\\') : c);
    }
    if (folder && got != 0 && name.ch[name.len - 1] != '\\') AppendChar(name, '\\');
}

// What the extended headers of levels 1 and 2 say. `first` is the first
// one's size, `at` its offset from the header's start, `room` how many bytes
// from the header's start they may take.
struct Extended {
    std::uint32_t end;  // offset behind the last one
    bool haveUnixTime;
    std::uint32_t unixTime;
    bool haveCrc;
    std::uint32_t crcAt;  // offset of the header CRC
    std::uint16_t crc;
    // Where the folder's and the name's bytes stand, and how many (at most
    // 255 each are kept).
    std::uint32_t folderAt;
    std::uint8_t folderLength;
    std::uint32_t nameAt;
    std::uint8_t nameLength;
    bool haveName;
};

// None, Cut (the file ends inside them) or Sizes (they do not fit the
// header's room). Level 1 has no room but the file's (`roomIsFile`).
HeaderFault ReadExtended(ByteFile& file, LzhHeader& header, std::uint16_t first, std::uint32_t at,
                         std::uint32_t room, bool roomIsFile, Extended& ext)
{
    std::uint8_t bytes[kExtRoom];
    std::uint16_t size = first;
    ext.end = at;
    while (size != 0) {
        // A type byte and the next size at least; within the room.
        if (size < 3) return HeaderFault::Sizes;
        if (size > room || at > room - size)
            return roomIsFile ? HeaderFault::Cut : HeaderFault::Sizes;
        std::uint16_t want = size < kExtRoom ? size : static_cast<std::uint16_t>(kExtRoom);
        std::uint8_t next[2];
        if (ReadAt(file, header.position + at, bytes, want) != want ||
            ReadAt(file, header.position + at + size - 2, next, 2) != 2)
            return HeaderFault::Cut;
        unsigned data = size - 3u;
        if (data > want - 1u) data = want - 1u;
        const std::uint8_t* body = bytes + 1;
        switch (bytes[0]) {
        case kExtCommon:
            if (data >= 2) {
                ext.haveCrc = true;
                ext.crcAt = at + 1;
                ext.crc = Get16(body);
            }
            break;
        case kExtName:
            ext.haveName = true;
            ext.nameAt = header.position + at + 1;
            ext.nameLength = static_cast<std::uint8_t>(data);
            break;
        case kExtFolder:
            ext.folderAt = header.position + at + 1;
            ext.folderLength = static_cast<std::uint8_t>(data);
            break;
        case kExtAttribute:
            if (data >= 1) header.attribute = body[0];
            break;
        case kExtUnixTime:
            if (data >= 4) {
                ext.haveUnixTime = true;
                ext.unixTime = Get32(body);
            }
            break;
        default: break;
        }
        at += size;
        size = Get16(next);
    }
    ext.end = at;
    return HeaderFault::None;
}

// The CRC-16 of the `length` header bytes from `position`, the two at
// `crcAt` taken as 0, as level 2 stores it.
std::uint16_t HeaderCrcOf(ByteFile& file, std::uint32_t position, std::uint32_t length,
                          std::uint32_t crcAt)
{
    std::uint8_t bytes[128];
    std::uint16_t crc = 0;
    for (std::uint32_t done = 0; done < length;) {
        std::uint16_t want =
            length - done < sizeof bytes ? static_cast<std::uint16_t>(length - done) : sizeof bytes;
        std::uint16_t got = ReadAt(file, position + done, bytes, want);
        for (std::uint16_t i = 0; i < got; ++i)
            if (done + i == crcAt || done + i == crcAt + 1) bytes[i] = 0;
        crc = Crc16Update(crc, bytes, got);
        if (got < want) break;
        done += got;
    }
    return crc;
}

bool SumHolds(const std::uint8_t* bytes, unsigned counted)
{
    std::uint8_t sum = 0;
    for (unsigned i = 2; i < 2u + counted; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
    return sum == bytes[kSumOffset];
}

}  // namespace

StubStep ReadStubHeader(ByteFile& file, std::uint32_t position, StubHeader& header)
{
    header.delivered = ReadAt(file, position, header.bytes, sizeof header.bytes);
    if (header.delivered >= 1 && header.bytes[0] == 0) return StubStep::EndMark;
    if (header.delivered < sizeof header.bytes) return StubStep::Broken;
    return header.bytes[2] == 0x2D && header.bytes[3] == 0x6C ? StubStep::Member : StubStep::Broken;
}

std::uint32_t StubNextPosition(std::uint32_t position, const StubHeader& header)
{
    return position + 24u + header.bytes[kNameLengthOffset] +
           Get32(header.bytes + kPackedSizeOffset);
}

dos::DateTime DosStampOfUnixTime(std::uint32_t seconds)
{
    constexpr std::uint32_t kDay = 86400;
    constexpr std::uint32_t kTo1980 = 3652;  // days from 1970 to 1980
    std::uint32_t days = seconds / kDay;
    std::uint32_t rest = seconds % kDay;
    if (days < kTo1980) return dos::DateTime{0, (1 << 5) | 1};
    days -= kTo1980;
    unsigned year = 0;
    for (;;) {
        unsigned length = (year % 4 == 0 && year != 120) ? 366 : 365;  // 2100 is no leap year
        if (days < length) break;
        days -= length;
        if (++year > 127)
            return dos::DateTime{(23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31};
    }
    static const std::uint8_t kMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    unsigned month = 0;
    for (; month < 11; ++month) {
        unsigned length = kMonth[month] + (month == 1 && year % 4 == 0 && year != 120 ? 1 : 0);
        if (days < length) break;
        days -= length;
    }
    return dos::DateTime{static_cast<std::uint16_t>(((rest / 3600) << 11) |
                                                    (((rest / 60) % 60) << 5) | ((rest % 60) / 2)),
                         static_cast<std::uint16_t>((year << 9) | ((month + 1) << 5) | (days + 1))};
}

LzhStep ReadLzhHeader(ByteFile& file, std::uint32_t position, std::uint32_t fileSize,
                      LzhHeader& header)
{
    header = LzhHeader{};
    header.position = position;
    if (position >= fileSize) return LzhStep::NoEndMark;
    // The fixed part and a level-0 or level-1 name: at most 2 + 255 bytes.
    std::uint8_t bytes[2 + 255];
    std::uint16_t got = ReadAt(file, position, bytes, sizeof bytes);
    if (got == 0) return LzhStep::NoEndMark;
    if (bytes[0] == 0) return LzhStep::EndMark;
    if (got < kHeaderFixedLength) return Fault(header, HeaderFault::Cut);
    if (bytes[2] != 0x2D || bytes[3] != 0x6C) return Fault(header, HeaderFault::NotHeader);
    header.level = bytes[kLevelAt];
    if (header.level > 2) return Fault(header, HeaderFault::Level);
    for (unsigned i = 0; i < 5; ++i) header.methodId[i] = bytes[kMethodAt + i];
    header.member.method = LzhMethodOf(bytes + kMethodAt);
    std::uint32_t packed = Get32(bytes + kPackedSizeOffset);
    header.member.originalSize = Get32(bytes + kOriginalSizeOffset);
    header.attribute = bytes[kAttributeAt];
    header.stamp = dos::DateTime{Get16(bytes + kTimeAt), Get16(bytes + kDateAt)};

    std::uint32_t headerLength = 0;  // from the header's start to its data
    Extended ext{};
    if (header.level < 2) {
        unsigned counted = bytes[0];
        unsigned n = bytes[kNameLengthOffset];
        header.name = MakeText(bytes + kHeaderFixedLength,
                               got - kHeaderFixedLength < n ? got - kHeaderFixedLength : n);
        unsigned least = kHeaderFixedLength - 2 + n + (header.level == 0 ? 2 : kLevel1Tail);
        if (counted < least) return Fault(header, HeaderFault::Sizes);
        if (got < 2u + counted) return Fault(header, HeaderFault::Cut);
        if (!SumHolds(bytes, counted)) return Fault(header, HeaderFault::Sum);
        header.member.crc = Get16(bytes + kHeaderFixedLength + n);
        headerLength = 2u + counted;
        if (header.level == 1) {
            // The packed-size field counts the extended headers too.
            HeaderFault fault = ReadExtended(file, header, Get16(bytes + counted), headerLength,
                                             fileSize - position, true, ext);
            if (fault != HeaderFault::None) return Fault(header, fault);
            std::uint32_t extended = ext.end - headerLength;
            if (extended > packed) return Fault(header, HeaderFault::Sizes);
            packed -= extended;
            headerLength = ext.end;
        }
    } else {
        std::uint16_t total = Get16(bytes);
        if (got < kLevel2Base || total > fileSize - position)
            return Fault(header, HeaderFault::Cut);
        if (total < kLevel2Base) return Fault(header, HeaderFault::Sizes);
        header.member.crc = Get16(bytes + kLevel2CrcAt);
        HeaderFault fault = ReadExtended(file, header, Get16(bytes + kLevel2Base - 2), kLevel2Base,
                                         total, false, ext);
        if (fault != HeaderFault::None) return Fault(header, fault);
        AppendStored(header.name, file, ext.folderAt, ext.folderLength, true);
        AppendStored(header.name, file, ext.nameAt, ext.nameLength, false);
        // One byte of padding may follow, so that the size's low byte is
        // never 0, the end mark.
        if (ext.end != total && ext.end + 1 != total) return Fault(header, HeaderFault::Sizes);
        if (ext.haveCrc && HeaderCrcOf(file, position, total, ext.crcAt) != ext.crc)
            return Fault(header, HeaderFault::HeaderCrc);
        ext.haveUnixTime = true;
        ext.unixTime = Get32(bytes + kTimeAt);
        headerLength = total;
    }
    if (header.level == 1 && (ext.haveName || ext.folderLength != 0)) {
        unsigned n = bytes[kNameLengthOffset];
        header.name.len = 0;
        AppendStored(header.name, file, ext.folderAt, ext.folderLength, true);
        if (ext.haveName)
            AppendStored(header.name, file, ext.nameAt, ext.nameLength, false);
        else
            AppendStored(header.name, file, position + kHeaderFixedLength, n, false);
    }
    if (ext.haveUnixTime) header.stamp = DosStampOfUnixTime(ext.unixTime);

    header.member.packedSize = packed;
    header.member.dataPosition = position + headerLength;
    std::uint32_t left = fileSize - header.member.dataPosition;
    header.dataCut = headerLength > fileSize - position || packed > left;
    header.next = header.dataCut ? fileSize : header.member.dataPosition + packed;
    return LzhStep::Member;
}
