// The library's LZH decoder through its interface: the header fields, the
// outputs (a file, a preview, a count, a stop), the far window kept to its
// block, and members the archiver's own -lh5- family encoder packed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "crc16.h"
#include "heap.h"
#include "lh_encoder.h"
#include "lzh_decoder.h"
#include "lzh_header.h"
#include "pack_support.h"
#include "runtime.h"
#include "test_support.h"

namespace {

// No constructor may run at start on DOS: the state is plain data.
static_assert(std::is_trivially_default_constructible_v<LzhDecoder>);
static_assert(std::is_trivially_copyable_v<LzhDecoder>);
static_assert(std::is_trivially_default_constructible_v<LzhOutput>);

// Compressible data from a few repeated words. The standard fixes the sequence of mt19937, so a
// seed gives the same bytes on every run.
Bytes Text(unsigned seed, std::size_t size)
{
    static const char* words[] = {"COPY ", "A:\\", "ECHO ", "off", "\r\n", "%1 ", "GOTO END "};
    std::mt19937 rng(seed);
    Bytes out;
    while (out.size() < size) {
        // The modulus must stay equal to the number of entries in the table.
        const char* w = words[rng() % 7];
        out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    }
    // The last word usually overshoots, so the excess is cut to give exactly `size` bytes.
    out.resize(size);
    return out;
}

// Data with next to nothing to match, so that packing it gives mostly literals.
Bytes Random(unsigned seed, std::size_t size)
{
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng() >> 24);
    return out;
}

// The archiver's encoder, through real files.
Bytes PackWith(const Bytes& data, const LhMethod& method) { return Pack(data, method).stream; }

// The window's far block with guard bytes on both sides, which a decode
// must leave as they are.
constexpr std::uint32_t kGuard = 64;
constexpr std::uint8_t kGuardByte = 0xA5;

// What one call of Decode saw. `guardsKept` covers two areas: the guards around the far window and
// the bytes behind the preview buffer.
struct Decoded {
    LzhResult result;
    Bytes file;  // what the output file received
    LzhOutput output;
    Bytes preview;
    bool guardsKept;
};

// Shared by all tests here. Its window must be set to a live block before each DecodeMember, as
// every test gives its block back when done.
LzhDecoder decoder;

// Decodes `packed` as `method` from an archive file holding `lead` bytes
// before it; `output` gives the preview size and stop.
Decoded Decode(LzhMethod method, const Bytes& packed, std::uint32_t original, std::uint16_t crc,
               LzhOutput output = {}, bool toFile = true, std::size_t lead = 37)
{
    // The lead bytes put the packed data away from position 0, so a decoder that ignored the
    // member's data position would read 0xEE bytes instead.
    std::string arcPath = TempPath("arc");
    std::string outPath = TempPath("dec");
    Bytes arc(lead, 0xEE);
    arc.insert(arc.end(), packed.begin(), packed.end());
    WriteFile(arcPath, arc);
    ByteFile archive{};
    AssignFile(archive, T(arcPath));
    ResetFile(archive);
    ByteFile out{};
    if (toFile) {
        AssignFile(out, T(outPath));
        RewriteFile(out);
        output.file = &out;
    }
    // Eight bytes more than the decoder is told of; they hold 0x5A and are checked after the
    // decode.
    Bytes preview(output.previewSize + 8, 0x5A);
    if (output.previewSize != 0) output.preview = preview.data();

    std::uint32_t window = LzhWindowBytes(method);
    dos::Linear block = 0;
    EXPECT_TRUE(TakeHeapBlock(window + 2 * kGuard, block));
    // The window itself is filled too, not only its guards, so a decoder that relies on preset
    // ring contents has to write them itself.
    for (std::uint32_t i = 0; i < window + 2 * kGuard; ++i) dos::FarWrite(block + i, kGuardByte);
    // The decoder gets the address behind the first guard. For a method with window 0 the two
    // guards simply touch.
    decoder.window = block + kGuard;

    // The order is method, data position, packed size, original size, CRC. The packed size is the
    // true one; callers lie through `original` and `crc`.
    LzhMember member{method, static_cast<std::uint32_t>(lead),
                     static_cast<std::uint32_t>(packed.size()), original, crc};
    Decoded d{};
    d.result = DecodeMember(decoder, archive, member, output);
    // Copied for its counts and CRC. Its file and preview pointers lead to locals of this function
    // and must not be followed by the caller.
    d.output = output;
    d.guardsKept = true;
    // One loop checks both guards: the lower starts at the block, the upper at block + 64 +
    // window.
    for (std::uint32_t i = 0; i < kGuard; ++i)
        if (dos::FarRead(block + i) != kGuardByte ||
            dos::FarRead(block + kGuard + window + i) != kGuardByte)
            d.guardsKept = false;
    // The size given back must be the size taken, guards included.
    GiveHeapBlock(block, window + 2 * kGuard);
    CloseFile(archive);
    if (toFile) {
        CloseFile(out);
        d.file = ReadFile(outPath);
    }
    // Past the preview's size nothing is written.
    for (std::size_t i = output.previewSize; i < preview.size(); ++i)
        if (preview[i] != 0x5A) d.guardsKept = false;
    // Shortens the buffer to what the decoder says it delivered, so a comparison checks the length
    // as well as the bytes. It must follow the check above, which needs the full buffer.
    preview.resize(output.previewLength);
    d.preview = preview;
    std::remove(arcPath.c_str());
    std::remove(outPath.c_str());
    return d;
}

std::uint16_t Crc(const Bytes& data)
{
    return Crc16Update(0, data.data(), static_cast<unsigned>(data.size()));
}

// `n` must not exceed the size of the data; callers take the smaller of the two first.
Bytes Prefix(const Bytes& data, std::size_t n)
{
    return Bytes(data.begin(), data.begin() + static_cast<long>(n));
}

}  // namespace

TEST(LzhDecoder, MethodsByTheirFieldAndTheirWindows)
{
    struct Case {
        const char* field;
        LzhMethod method;
        std::uint32_t window;
    };
    // The last five are near misses: an unlisted digit, capitals, another letter, a wrong last
    // byte and a wrong first byte. All five bytes of the field must therefore count.
    const Case cases[] = {
        {"-lh0-", LzhMethod::Stored, 0},  {"-lz4-", LzhMethod::Stored, 0},
        {"-lh1-", LzhMethod::Lh1, 4096},  {"-lh4-", LzhMethod::Lh4, 4096},
        {"-lh5-", LzhMethod::Lh5, 8192},  {"-lh6-", LzhMethod::Lh6, 32768},
        {"-lh7-", LzhMethod::Lh7, 65536}, {"-lzs-", LzhMethod::Lzs, 2048},
        {"-lz5-", LzhMethod::Lz5, 4096},  {"-lh8-", LzhMethod::Unknown, 0},
        {"-LH5-", LzhMethod::Unknown, 0}, {"-lhd-", LzhMethod::Unknown, 0},
        {"-lz5 ", LzhMethod::Unknown, 0}, {"\0lh5-", LzhMethod::Unknown, 0},
    };
    for (const Case& c : cases) {
        // The case that begins with a zero byte shows an empty text here, as the trace takes it
        // for a C string.
        SCOPED_TRACE(c.field);
        LzhMethod method = LzhMethodOf(reinterpret_cast<const std::uint8_t*>(c.field));
        EXPECT_EQ(method, c.method);
        EXPECT_EQ(LzhWindowBytes(method), c.window);
        EXPECT_LE(LzhWindowBytes(method), kLzhLargestWindow);
    }
}

TEST(LzhDecoder, HeaderFieldsByteByByte)
{
    // Size 22 + 5, checksum, method, packed 0x01020304, original 0xA0B0C0D0,
    // time, date, attribute, level, name "A.BAT", CRC 0xBEEF: read by the
    // library's reader, the data past the file's end.
    Bytes header = {27, 0, '-', 'l', 'z',  '5', '-', 0x04, 0x03, 0x02, 0x01, 0xD0, 0xC0, 0xB0, 0xA0,
                    0,  0, 0,   0,   0x20, 0,   5,   'A',  '.',  'B',  'A',  'T',  0xEF, 0xBE};
    std::uint8_t sum = 0;
    // The checksum is the sum modulo 256 of all bytes from offset 2 on, so it leaves out the size
    // byte and itself.
    for (std::size_t i = 2; i < header.size(); ++i)
        sum = static_cast<std::uint8_t>(sum + header[i]);
    header[1] = sum;
    // The header starts at 1290, so the expected data position is 1290 + 24 + 5 = 1319, which is
    // also the file's end. With no data there, the packed size must be reported as cut.
    Bytes file(1290, 0x90);
    file.insert(file.end(), header.begin(), header.end());
    std::string path = TempPath("fields");
    WriteFile(path, file);
    ByteFile f{};
    AssignFile(f, T(path));
    ResetFile(f);
    LzhHeader read{};
    ASSERT_EQ(ReadLzhHeader(f, 1290, static_cast<std::uint32_t>(file.size()), read),
              LzhStep::Member);
    const LzhMember& member = read.member;
    EXPECT_EQ(member.method, LzhMethod::Lz5);
    EXPECT_EQ(member.packedSize, 0x01020304u);
    EXPECT_EQ(member.originalSize, 0xA0B0C0D0u);
    EXPECT_EQ(member.crc, 0xBEEF);
    EXPECT_EQ(member.dataPosition, 1290u + 24 + 5);
    EXPECT_TRUE(read.dataCut);
    // The CRC behind the name must be there.
    for (std::uint32_t keep : {1290u + 21, 1290u + 28}) {
        ASSERT_EQ(::truncate(path.c_str(), keep), 0);
        EXPECT_EQ(ReadLzhHeader(f, 1290, keep, read), LzhStep::Damaged) << keep;
        EXPECT_EQ(read.fault, HeaderFault::Cut) << keep;
    }
    CloseFile(f);
    std::remove(path.c_str());
}

TEST(LzhDecoder, ArchiverMembersToAFileAPreviewAndACount)
{
    // 70000 bytes exceed even the 65536-byte window of -lh7-, so every window here wraps; 9000
    // random bytes exceed the 8192 of -lh5-. The blanks are one long run, and the last two are the
    // smallest sizes.
    const Bytes kinds[] = {Text(1, 70000), Random(2, 9000), Bytes(3000, ' '), Bytes{'x'}, Bytes{}};
    struct M {
        const LhMethod* lh;
        LzhMethod method;
    };
    const M methods[] = {{&kLh5, LzhMethod::Lh5}, {&kLh6, LzhMethod::Lh6}, {&kLh7, LzhMethod::Lh7}};
    for (const M& m : methods) {
        for (const Bytes& data : kinds) {
            SCOPED_TRACE(std::string(1, m.lh->id) + " size " + std::to_string(data.size()));
            // Empty data does not go through the encoder: the member then has packed size 0 and
            // must still decode to Ok.
            Bytes packed = data.empty() ? Bytes{} : PackWith(data, *m.lh);
            std::uint32_t size = static_cast<std::uint32_t>(data.size());
            LzhOutput withPreview{};
            withPreview.previewSize = 700;
            Decoded d = Decode(m.method, packed, size, Crc(data), withPreview);
            EXPECT_EQ(d.result, LzhResult::Ok);
            EXPECT_TRUE(d.file == data);
            // The one-byte and empty members are shorter than the 700 asked for, so the preview
            // must end with the data.
            EXPECT_TRUE(d.preview == Prefix(data, data.size() < 700 ? data.size() : 700));
            EXPECT_EQ(d.output.produced, size);
            EXPECT_EQ(d.output.crc, Crc(data));
            EXPECT_TRUE(d.guardsKept);
            // Counted only, no file: the same verdict.
            Decoded counted = Decode(m.method, packed, size, Crc(data), LzhOutput{}, false);
            EXPECT_EQ(counted.result, LzhResult::Ok);
            EXPECT_EQ(counted.output.produced, size);
        }
    }
}

TEST(LzhDecoder, StopAfterDeliversTheFirstBytesUnchecked)
{
    Bytes data = Text(3, 20000);
    Bytes packed = PackWith(data, kLh5);
    struct Case {
        std::uint32_t stopAfter;
        LzhResult result;
        std::size_t produced;
    };
    // `result` says how far the decode gets: Ok here means that it reached the end of the member.
    // A limit of 19999 is one byte short and still counts as stopped; 20000 and more do not.
    const Case cases[] = {
        {1, LzhResult::Stopped, 1},
        {2500, LzhResult::Stopped, 2500},
        {19999, LzhResult::Stopped, 19999},
        {20000, LzhResult::Ok, 20000},  // the whole member: checked
        {99999, LzhResult::Ok, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopAfter);
        LzhOutput output{};
        // A limit of 0, as in the other tests, means no limit, so the cases begin at 1.
        output.stopAfter = c.stopAfter;
        output.previewSize = 4096;
        // A wrong CRC shows whether the member was checked.
        Decoded d = Decode(LzhMethod::Lh5, packed, 20000, static_cast<std::uint16_t>(Crc(data) ^ 1),
                           output);
        // With the CRC wrong by one bit, a decode that reaches the end must report a mismatch,
        // while a stopped one must not notice it.
        EXPECT_EQ(d.result, c.result == LzhResult::Ok ? LzhResult::CrcMismatch : c.result);
        EXPECT_TRUE(d.file == Prefix(data, c.produced));
        EXPECT_EQ(d.output.produced, c.produced);
        // A stop at 1 or 2500 comes before the preview is full, so the preview is as short as the
        // output.
        EXPECT_TRUE(d.preview == Prefix(data, c.produced < 4096 ? c.produced : 4096));
    }
}

// Hand-made LZSS members, whose matches reach into the preset ring.
TEST(LzhDecoder, LzssRingsStartPresetAndWrap)
{
    struct Case {
        const char* what;
        LzhMethod method;
        Bytes packed;
        Bytes expected;
    };
    // -lz5-: the 13 copies of byte 41h lie at ring 41h * 13, 128 zeros at
    // F00h, 110 blanks at F80h.
    Bytes lz5Expected(13, 0x41);
    // The whole output is 13 + 18 + 1 + 18 = 50 bytes.
    lz5Expected.insert(lz5Expected.end(), 18, ' ');
    lz5Expected.push_back('Z');
    lz5Expected.insert(lz5Expected.end(), 18, 0);
    // 41h * 13 = 34Dh. The reference puts 4Dh in its first byte and 3Ah in its second: position
    // bits 8 to 11 in the high half, length less 3 in the low half, here 13 - 3 = 10.
    std::uint16_t a = 0x41 * 13;
    // The flags are read from the lowest bit and a set bit is a literal, so 04h is reference,
    // reference, literal, reference. A low half of Fh gives the longest match, 15 + 3 = 18.
    Bytes lz5{0x04,  // items: ref, ref, literal, ref
              static_cast<std::uint8_t>(a & 0xFF),
              static_cast<std::uint8_t>((a >> 4 & 0xF0) | 10),
              0x80,
              0xFF,  // F80h, 18
              'Z',
              0x00,
              0xFF};  // F00h, 18
    // -lzs-: 1 'a', then position 7EFh (the first byte), length 17: "a" repeated.
    Bytes lzsExpected(18, 'a');
    // Bits: 1 01100001 | 0 11111101111 1111 -> pad.
    Bytes lzs{0xB0, 0xBF, 0x7F, 0x80};
    const Case cases[] = {
        {"-lz5- preset and overlap", LzhMethod::Lz5, lz5, lz5Expected},
        {"-lzs- run from its first byte", LzhMethod::Lzs, lzs, lzsExpected},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decoded d = Decode(c.method, c.packed, static_cast<std::uint32_t>(c.expected.size()),
                           Crc(c.expected));
        EXPECT_EQ(d.result, LzhResult::Ok);
        EXPECT_TRUE(d.file == c.expected);
        EXPECT_TRUE(d.guardsKept);
    }
}

TEST(LzhDecoder, CutOrLyingSizesEndInAResult)
{
    Bytes data = Text(4, 30000);
    Bytes packed = PackWith(data, kLh6);
    std::uint32_t size = static_cast<std::uint32_t>(data.size());
    Bytes half = Prefix(packed, packed.size() / 2);
    struct Case {
        const char* what;
        LzhMethod method;
        Bytes packed;
        std::uint32_t original;
        LzhResult result;
    };
    // Too large an original size runs out of packed data, while one byte too few decodes without
    // trouble and fails only because the CRC covers all the data. The value near 2^32 would show a
    // size sum that wraps.
    const Case cases[] = {
        {"packed data cut", LzhMethod::Lh6, half, size, LzhResult::DataEnds},
        {"original size one more", LzhMethod::Lh6, packed, size + 1, LzhResult::DataEnds},
        {"original size far more", LzhMethod::Lh6, packed, 0xFFFFFFF0u, LzhResult::DataEnds},
        {"original size one less", LzhMethod::Lh6, packed, size - 1, LzhResult::CrcMismatch},
        {"stored, data short", LzhMethod::Stored, Prefix(data, 100), 101, LzhResult::DataEnds},
        {"unknown", LzhMethod::Unknown, packed, size, LzhResult::UnknownMethod},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decoded d = Decode(c.method, c.packed, c.original, Crc(data));
        EXPECT_EQ(d.result, c.result);
        EXPECT_TRUE(d.guardsKept);
        // However wrong the sizes are, the output must never exceed what the header announced.
        EXPECT_LE(d.output.produced, c.original);
        // What was decoded before the fault went out, and it was right.
        EXPECT_TRUE(d.file ==
                    Prefix(data, d.file.size() < data.size() ? d.file.size() : data.size()));
    }
}

TEST(LzhDecoder, AFileEndingInsideThePackedDataSaysSo)
{
    Bytes data = Text(5, 12000);
    Bytes packed = PackWith(data, kLh5);
    std::string arcPath = TempPath("cut");
    // The member below still claims the full packed size, so the file ends 300 bytes before the
    // packed data should. That must be told apart from DataEnds, where the claimed packed bytes
    // themselves run out. Decode cannot set this up, as it always writes all of `packed`.
    WriteFile(arcPath, Prefix(packed, packed.size() - 300));
    ByteFile archive{};
    AssignFile(archive, T(arcPath));
    ResetFile(archive);
    dos::Linear window = 0;
    ASSERT_TRUE(TakeHeapBlock(LzhWindowBytes(LzhMethod::Lh5), window));
    decoder.window = window;
    LzhMember member{LzhMethod::Lh5, 0, static_cast<std::uint32_t>(packed.size()),
                     static_cast<std::uint32_t>(data.size()), Crc(data)};
    LzhOutput output{};
    EXPECT_EQ(DecodeMember(decoder, archive, member, output), LzhResult::FileEnds);
    GiveHeapBlock(window, LzhWindowBytes(LzhMethod::Lh5));
    CloseFile(archive);
    std::remove(arcPath.c_str());
}
