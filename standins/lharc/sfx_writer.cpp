#include "sfx_writer.h"

#include "byte_order.h"
#include "encoder_state.h"
#include "lharc_state.h"
#include "stub_image.h"

namespace {

constexpr unsigned kPage = 512;
constexpr unsigned kParagraph = 16;
constexpr unsigned kPspParagraphs = 0x10;
constexpr unsigned kSegmentParagraphs = 0x1000;  // 64 KB
constexpr std::uint16_t kEntrySegment = 0xFFF0;  // PSP - 10h relative to the load segment

}  // namespace

bool FitsAsCom(std::uint32_t archiveSize) { return archiveSize <= kMaxComSize - kStubSize; }

void EncodeExeHeader(std::uint8_t* header)
{
    constexpr unsigned kLoaded = kExeHeaderSize + kStubSize;
    constexpr unsigned kImageParagraphs = (kStubSize + kParagraph - 1) / kParagraph;
    for (unsigned i = 0; i < kExeHeaderSize; ++i) header[i] = 0;
    header[0] = 'M';
    header[1] = 'Z';
    Put16(header + 0x02, kLoaded % kPage);
    Put16(header + 0x04, (kLoaded + kPage - 1) / kPage);
    Put16(header + 0x06, 0);  // relocations
    Put16(header + 0x08, kExeHeaderSize / kParagraph);
    // The rest of the 64 KB segment, for the stub's buffers and its stack, and
    // the next 64 KB for its window.
    Put16(header + 0x0A, 2 * kSegmentParagraphs - kPspParagraphs - kImageParagraphs);
    Put16(header + 0x0C, 0xFFFF);
    Put16(header + 0x0E, kEntrySegment);  // SS
    Put16(header + 0x10, 0xFFFE);         // SP
    Put16(header + 0x12, 0);              // checksum
    Put16(header + 0x14, 0x0100);         // IP
    Put16(header + 0x16, kEntrySegment);  // CS
    Put16(header + 0x18, 0x1C);           // relocation table
    Put16(header + 0x1A, 0);              // overlay number
}

void WriteSelfExtracting(ByteFile& archive, std::uint32_t archiveSize, bool asCom, ByteFile& result)
{
    if (!asCom) {
        std::uint8_t header[kExeHeaderSize];
        EncodeExeHeader(header);
        WriteBlock(result, header, kExeHeaderSize);
    }
    WriteBlock(result, kStubImage, kStubSize);
    SeekFile(archive, 0);
    std::uint32_t left = archiveSize;
    while (left != 0) {
        std::uint16_t want = left < kTransferSize ? static_cast<std::uint16_t>(left)
                                                  : static_cast<std::uint16_t>(kTransferSize);
        std::uint16_t got = ReadBlock(archive, Encoder.transfer, want);
        if (got == 0) break;
        WriteBlock(result, Encoder.transfer, got);
        left -= got;
    }
}
