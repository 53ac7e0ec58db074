// The member as a whole: its header fields, the input read in blocks of
// kLzhInputBytes, the window ring in the caller's far memory with its
// preset bytes, the output, and the stored methods; the coded methods have
// a file each (lzh_static.cpp, lzh_adaptive.cpp, lzh_lzss.cpp).
#include "lzh_decoder.h"

#include "byte_order.h"
#include "crc16.h"
#include "lzh_decoder_internal.h"
#include "sfx_layout.h"

namespace {

bool SameField(const std::uint8_t* field, const char* name)
{
    // Exactly five bytes are compared, since the header field has no terminator; `name` must hold
    // at least five characters.
    for (unsigned i = 0; i < 5; ++i)
        if (field[i] != static_cast<std::uint8_t>(name[i])) return false;
    return true;
}

// The -lz5- ring as LArc starts it: each byte value 13 times, 0 to 255 up,
// 255 to 0 down, 128 zeros, 110 blanks, 18 zeros.
std::uint8_t Lz5PresetByte(unsigned index)
{
    // 3328 bytes in runs of 13: index 0 to 12 gives 0, 13 gives 1, 3327 gives 255. Each later step
    // subtracts the part already covered, so `index` restarts at 0 for the next one.
    if (index < 13 * 256) return static_cast<std::uint8_t>(index / 13);
    index -= 13 * 256;
    if (index < 256) return static_cast<std::uint8_t>(index);
    index -= 256;
    if (index < 256) return static_cast<std::uint8_t>(255 - index);
    index -= 256;
    // The last 256 bytes start at ring index 3840, so the blanks cover 3968 to 4077. The 18 zeros
    // behind them start at 4078, the same index where DecodeMember places the first byte of an
    // -lz5- member.
    if (index >= 128 && index < 128 + 110) return ' ';
    return 0;
}

// Fills the ring with the preset, a stage-full at a time; the stage is
// empty at the start. Every method but -lz5- presets blanks: the stage is
// filled once, then copied.
void PresetRing(LzhDecoder& d, LzhMethod method)
{
    bool lz5 = method == LzhMethod::Lz5;
    for (unsigned i = 0; i < kLzhStageBytes; ++i) d.stage[i] = ' ';
    for (std::uint32_t at = 0; at < d.windowSize; at += kLzhStageBytes) {
        unsigned part = d.windowSize - at < kLzhStageBytes
                            ? static_cast<unsigned>(d.windowSize - at)
                            : kLzhStageBytes;
        if (lz5)
            for (unsigned i = 0; i < part; ++i) d.stage[i] = Lz5PresetByte(at + i);
        dos::FarPut(d.stage, d.window + at, static_cast<std::uint16_t>(part));
    }
}

void Deliver(LzhDecoder& d, const std::uint8_t* bytes, unsigned count)
{
    LzhOutput& out = *d.output;
    out.crc = Crc16UpdatePairs(out.crc, bytes, count);
    if (out.preview != nullptr && out.previewLength < out.previewSize) {
        unsigned room = out.previewSize - out.previewLength;
        unsigned part = count < room ? count : room;
        for (unsigned i = 0; i < part; ++i) out.preview[out.previewLength + i] = bytes[i];
        out.previewLength = static_cast<std::uint16_t>(out.previewLength + part);
    }
    if (out.file != nullptr) WriteBlock(*out.file, bytes, static_cast<std::uint16_t>(count));
    out.produced += count;
}

// Stored data passes from the file to the output as it is, through the
// stage: no bit reader, and a quarter of the reads the input buffer takes.
LzhResult CopyStored(LzhDecoder& d)
{
    // `staged` stays 0 throughout, so the FlushStage at the end of DecodeMember does not deliver
    // these bytes a second time. 5000 bytes go in passes of 2048, 2048 and 904.
    while (d.total < d.wanted) {
        if (d.packedLeft == 0 || d.fileEnded) return LzhResult::DataEnds;
        std::uint32_t want = d.wanted - d.total;
        if (want > d.packedLeft) want = d.packedLeft;
        if (want > kLzhStageBytes) want = kLzhStageBytes;
        std::uint16_t got = ReadBlock(*d.file, d.stage, static_cast<std::uint16_t>(want));
        // The whole request is subtracted even after a short read; `fileEnded` then stops the next
        // pass, and DecodeMember reports FileEnds instead of DataEnds.
        d.packedLeft -= want;
        if (got < want) d.fileEnded = true;
        Deliver(d, d.stage, got);
        d.total += got;
    }
    return LzhResult::Ok;
}

}  // namespace

LzhMethod LzhMethodOf(const std::uint8_t* field)
{
    struct Name {
        const char* field;
        LzhMethod method;
    };
    static constexpr Name kNames[] = {
        {"-lh0-", LzhMethod::Stored}, {"-lz4-", LzhMethod::Stored}, {"-lh1-", LzhMethod::Lh1},
        {"-lh4-", LzhMethod::Lh4},    {"-lh5-", LzhMethod::Lh5},    {"-lh6-", LzhMethod::Lh6},
        {"-lh7-", LzhMethod::Lh7},    {"-lzs-", LzhMethod::Lzs},    {"-lz5-", LzhMethod::Lz5},
    };
    for (const Name& name : kNames)
        if (SameField(field, name.field)) return name.method;
    return LzhMethod::Unknown;
}

// Each ring size must be a power of two, as the ring index is masked with size - 1, and for the
// static methods it must equal 1 << the windowBits that DecodeMember passes.
std::uint32_t LzhWindowBytes(LzhMethod method)
{
    switch (method) {
    case LzhMethod::Lzs: return 2048;
    case LzhMethod::Lh1:
    case LzhMethod::Lh4:
    case LzhMethod::Lz5: return 4096;
    case LzhMethod::Lh5: return 8192;
    case LzhMethod::Lh6: return 32768;
    case LzhMethod::Lh7: return 65536;
    default: return 0;
    }
}

namespace lzh {

std::uint8_t RefillInput(LzhDecoder& d)
{
    if (d.packedLeft != 0 && !d.fileEnded) {
        std::uint16_t want = d.packedLeft < kLzhInputBytes
                                 ? static_cast<std::uint16_t>(d.packedLeft)
                                 : static_cast<std::uint16_t>(kLzhInputBytes);
        std::uint16_t got = ReadBlock(*d.file, d.input, want);
        d.packedLeft -= want;
        if (got < want) d.fileEnded = true;
        d.inputHave = got;
        d.inputAt = 0;
        if (got != 0) return d.input[d.inputAt++];
    }
    d.inputAt = d.inputHave = 0;
    d.padBits += 8;
    return 0;
}

unsigned ReadBits(LzhDecoder& d, unsigned count) { return TakeBits(d, count); }

void FlushStage(LzhDecoder& d)
{
    if (d.staged == 0) return;
    std::uint32_t mask = d.windowSize - 1;
    unsigned at = static_cast<unsigned>((d.origin + d.total - d.staged) & mask);
    unsigned first =
        d.windowSize - at < d.staged ? static_cast<unsigned>(d.windowSize - at) : d.staged;
    dos::FarPut(d.stage, d.window + at, static_cast<std::uint16_t>(first));
    if (first < d.staged)
        dos::FarPut(d.stage + first, d.window, static_cast<std::uint16_t>(d.staged - first));
    Deliver(d, d.stage, d.staged);
    d.staged = 0;
}

void CopyFromRing(const LzhDecoder& d, std::uint32_t from, std::uint8_t* to, unsigned count)
{
    // A `from` before the member's start wraps to a large number, which the mask still maps
    // correctly because the ring size divides 2^32: with origin 0 and a 4096-byte ring, position
    // -1 reads index 4095.
    std::uint32_t mask = d.windowSize - 1;
    unsigned at = static_cast<unsigned>((d.origin + from) & mask);
    unsigned first = d.windowSize - at < count ? static_cast<unsigned>(d.windowSize - at) : count;
    dos::FarGet(d.window + at, to, static_cast<std::uint16_t>(first));
    if (first < count) dos::FarGet(d.window, to + first, static_cast<std::uint16_t>(count - first));
}

}  // namespace lzh

LzhResult DecodeMember(LzhDecoder& decoder, ByteFile& archive, const LzhMember& member,
                       LzhOutput& output)
{
    LzhDecoder& d = decoder;
    output.previewLength = 0;
    output.produced = 0;
    output.crc = 0;
    d.file = &archive;
    d.packedLeft = member.packedSize;
    d.inputAt = d.inputHave = 0;
    d.fileEnded = false;
    d.bits = 0;
    d.bitCount = 0;
    d.padBits = 0;
    d.output = &output;
    d.total = 0;
    d.staged = 0;
    // Zero makes DecodeStatic read a block header before its first code.
    d.blockLeft = 0;
    d.wanted = member.originalSize;
    // With an original size of 1000, a `stopAfter` of 200 ends in Stopped, while 1000 or more
    // decodes the whole member and checks its CRC.
    if (output.stopAfter != 0 && output.stopAfter < d.wanted) d.wanted = output.stopAfter;
    d.windowSize = LzhWindowBytes(member.method);
    d.origin = static_cast<std::uint16_t>(member.method == LzhMethod::Lz5   ? 4096 - 18
                                          : member.method == LzhMethod::Lzs ? 2048 - 17
                                                                            : 0);
    // Returning only after the resets leaves the output with zero counts, not those of an earlier
    // member.
    if (member.method == LzhMethod::Unknown) return LzhResult::UnknownMethod;
    SeekFile(archive, member.dataPosition);
    // The preset uses the stage as scratch space, so it has to finish before decoding starts to
    // fill it.
    if (d.windowSize != 0) PresetRing(d, member.method);

    LzhResult result = LzhResult::Ok;
    switch (member.method) {
    case LzhMethod::Stored: result = CopyStored(d); break;
    case LzhMethod::Lh1: result = lzh::DecodeAdaptive(d); break;
    case LzhMethod::Lh4: result = lzh::DecodeStatic(d, 12); break;
    case LzhMethod::Lh5: result = lzh::DecodeStatic(d, 13); break;
    case LzhMethod::Lh6: result = lzh::DecodeStatic(d, 15); break;
    case LzhMethod::Lh7: result = lzh::DecodeStatic(d, 16); break;
    case LzhMethod::Lzs: result = lzh::DecodeLzs(d); break;
    case LzhMethod::Lz5: result = lzh::DecodeLz5(d); break;
    case LzhMethod::Unknown: break;
    }
    // What was decoded goes out even after a fault: a preview shows it.
    lzh::FlushStage(d);
    // A file that ended early takes precedence, since the pad bits read behind its end can surface
    // as any decoding fault.
    if (result != LzhResult::Ok) return d.fileEnded ? LzhResult::FileEnds : result;
    // Has to come before the CRC comparison: the CRC so far covers only the part decoded, while
    // the header's covers the whole member.
    if (d.wanted < member.originalSize) return LzhResult::Stopped;
    if (output.crc != member.crc) return d.fileEnded ? LzhResult::FileEnds : LzhResult::CrcMismatch;
    return LzhResult::Ok;
}
