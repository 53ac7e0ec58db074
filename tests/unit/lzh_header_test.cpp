// The one reader of LZH headers: crafted headers of each level, each field
// damaged, chains that loop or point past the end, in both views.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crc16.h"
#include "lzh_header.h"
#include "pack_support.h"
#include "runtime.h"
#include "test_support.h"

namespace {

// Low byte first, over bytes that must already exist; Append16 is the one that makes the vector
// grow.
void Put16(Bytes& b, std::size_t at, unsigned v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

void Append16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

std::uint16_t Crc(const Bytes& b)
{
    return Crc16Update(0, b.data(), static_cast<unsigned>(b.size()));
}

// An extended header: its type, its data; the size that announces it is
// the previous one's last two bytes.
struct Ext {
    // On disk an extended header takes 3 + data bytes: the type, the data and the two-byte size of
    // the next one.
    std::uint8_t type;
    Bytes data;
};

const Bytes kData = {'h', 'e', 'l', 'l', 'o', '\r', '\n'};

// A level-0 member of kData, stored, with `extra` bytes behind its CRC.
Bytes Level0(const std::string& name, const Bytes& extra = {})
{
    // The fixed part starts as zeros: size at 0, sum at 1, method at 2, packed size at 7, original
    // size at 11, time at 15, date at 17, attribute at 19, level at 20 and name length at 21.
    Bytes h(22);
    h[2] = '-', h[3] = 'l', h[4] = 'h', h[5] = '0', h[6] = '-';
    Put32(h, 7, static_cast<std::uint32_t>(kData.size()));
    Put32(h, 11, static_cast<std::uint32_t>(kData.size()));
    // 09:30:00 on 1 April 1989, packed as DOS does it; the tests build the same values again to
    // compare.
    Put16(h, 15, (9 << 11) | (30 << 5));
    Put16(h, 17, ((1989 - 1980) << 9) | (4 << 5) | 1);
    h[19] = 0x20;
    h[20] = 0;
    h[21] = static_cast<std::uint8_t>(name.size());
    h.insert(h.end(), name.begin(), name.end());
    Append16(h, Crc(kData));
    h.insert(h.end(), extra.begin(), extra.end());
    // The size byte leaves out itself and the sum, and must be set before the data is added. For
    // \"QSPH.COM\" the header is 22 + 8 + 2 = 32 bytes and the byte is 30.
    h[0] = static_cast<std::uint8_t>(h.size() - 2);
    std::uint8_t sum = 0;
    for (std::size_t i = 2; i < h.size(); ++i) sum = static_cast<std::uint8_t>(sum + h[i]);
    h[1] = sum;
    h.insert(h.end(), kData.begin(), kData.end());
    return h;
}

// Takes the range from the size byte, so that byte must be right first. Data or extended headers
// behind the range do no harm.
void Resum(Bytes& member)
{
    std::uint8_t sum = 0;
    for (std::size_t i = 2; i < 2u + member[0]; ++i)
        sum = static_cast<std::uint8_t>(sum + member[i]);
    member[1] = sum;
}

Bytes ExtChain(const std::vector<Ext>& exts)
{
    Bytes out;
    for (std::size_t i = 0; i < exts.size(); ++i) {
        out.push_back(exts[i].type);
        out.insert(out.end(), exts[i].data.begin(), exts[i].data.end());
        // Each size describes the next extended header, and 0 ends the chain. An empty list gives
        // no bytes at all; the 0 then stands in the base header through FirstSize.
        Append16(out,
                 i + 1 < exts.size() ? static_cast<unsigned>(3 + exts[i + 1].data.size()) : 0u);
    }
    return out;
}

// The size of the first extended header has no predecessor to hold it, so the base header does.
// For \"LONGNAME.TXT\" it is 3 + 12 = 15.
unsigned FirstSize(const std::vector<Ext>& exts)
{
    return exts.empty() ? 0 : static_cast<unsigned>(3 + exts[0].data.size());
}

Bytes Level1(const std::string& name, const std::vector<Ext>& exts)
{
    Bytes h(22);
    h[2] = '-', h[3] = 'l', h[4] = 'h', h[5] = '0', h[6] = '-';
    Bytes chain = ExtChain(exts);
    // In level 1 the packed size counts the extended headers as well as the data, so a reader has
    // to subtract the chain to get the data's size.
    Put32(h, 7, static_cast<std::uint32_t>(chain.size() + kData.size()));
    Put32(h, 11, static_cast<std::uint32_t>(kData.size()));
    Put16(h, 15, (9 << 11) | (30 << 5));
    Put16(h, 17, ((1989 - 1980) << 9) | (4 << 5) | 1);
    h[19] = 0x20;
    h[20] = 1;
    h[21] = static_cast<std::uint8_t>(name.size());
    h.insert(h.end(), name.begin(), name.end());
    Append16(h, Crc(kData));
    h.push_back('M');
    Append16(h, FirstSize(exts));
    // Size and sum cover the base header only, so both are set before the chain is added. With
    // \"A.TXT\" the base header is 27 + 5 = 32 bytes.
    h[0] = static_cast<std::uint8_t>(h.size() - 2);
    Resum(h);
    h.insert(h.end(), chain.begin(), chain.end());
    h.insert(h.end(), kData.begin(), kData.end());
    return h;
}

// A level-2 member; `withCrc` adds the common header with the header CRC.
Bytes Level2(std::vector<Ext> exts, std::uint32_t unixTime, bool withCrc = true, bool pad = false)
{
    // The common header must come first: its two CRC bytes then lie at 27 and 28, where they are
    // patched below. The list is taken by value, so the caller's stays as it was.
    if (withCrc) exts.insert(exts.begin(), Ext{0x00, {0, 0}});
    Bytes h(26);
    h[2] = '-', h[3] = 'l', h[4] = 'h', h[5] = '0', h[6] = '-';
    // Unlike level 1, the packed size here is the data alone.
    Put32(h, 7, static_cast<std::uint32_t>(kData.size()));
    Put32(h, 11, static_cast<std::uint32_t>(kData.size()));
    Put32(h, 15, unixTime);
    h[19] = 0x20;
    h[20] = 2;
    Put16(h, 21, Crc(kData));
    h[23] = 'U';
    Put16(h, 24, FirstSize(exts));
    Bytes chain = ExtChain(exts);
    h.insert(h.end(), chain.begin(), chain.end());
    if (pad) h.push_back(0);
    // Level 2 has a two-byte size over the whole header, chain and padding included, and no sum:
    // offset 1 is the size's high byte. It must be set before the CRC, which covers it.
    Put16(h, 0, static_cast<unsigned>(h.size()));
    if (withCrc) Put16(h, 27, Crc(h));  // the common header's CRC, over the header with it 0
    h.insert(h.end(), kData.begin(), kData.end());
    return h;
}

Bytes Name(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Read {
    LzhStep step;
    LzhHeader header;
};

// Writes the bytes to a file of their own and reads one header from it. `position` may also point
// at what follows a member, and the size passed is always the file's real one.
Read ReadAtStart(const Bytes& file, std::uint32_t position = 0)
{
    std::string path = TempPath("header");
    WriteFile(path, file);
    ByteFile f{};
    AssignFile(f, T(path));
    ResetFile(f);
    Read r{};
    r.step = ReadLzhHeader(f, position, static_cast<std::uint32_t>(file.size()), r.header);
    CloseFile(f);
    std::remove(path.c_str());
    return r;
}

// Works on a copy, so one sound header can serve for many damaged cases.
Bytes With(Bytes b, std::size_t at, std::uint8_t value)
{
    b[at] = value;
    return b;
}

// For damage under the sum that must be found by a later check, not by the sum itself.
Bytes Resummed(Bytes b)
{
    Resum(b);
    return b;
}

Bytes Cut(Bytes b, std::size_t keep)
{
    b.resize(keep);
    return b;
}

}  // namespace

TEST(ReadLzhHeader, SoundHeadersOfEachLevel)
{
    struct Case {
        const char* what;
        Bytes file;
        std::string name;
        std::uint16_t time, date;
    };
    const std::uint16_t kTime = (9 << 11) | (30 << 5);
    const std::uint16_t kDate = ((1989 - 1980) << 9) | (4 << 5) | 1;
    // 2001-09-09 01:46:40 UTC
    const std::uint32_t kUnix = 1000000000;
    // DOS time counts seconds in twos, so 40 seconds are stored as 20.
    const std::uint16_t kUnixTime = (1 << 11) | (46 << 5) | 20;
    const std::uint16_t kUnixDate = ((2001 - 1980) << 9) | (9 << 5) | 9;
    // FFh separates folders in the header and must come out as a backslash. The bytes 00 CA 9A 3B
    // are 1000000000 with the low byte first, so the level-1 case and the level-2 cases expect the
    // same stamp.
    const Case cases[] = {
        {"level 0", Level0("QSPH.COM"), "QSPH.COM", kTime, kDate},
        {"level 0 with bytes behind its CRC", Level0("A.TXT", {'U', 1, 2, 3}), "A.TXT", kTime,
         kDate},
        {"level 1, name and Unix time extended",
         Level1("", {{0x01, Name("LONGNAME.TXT")}, {0x54, {0, 0xCA, 0x9A, 0x3B}}}), "LONGNAME.TXT",
         kUnixTime, kUnixDate},
        {"level 1, a folder", Level1("A.TXT", {{0x02, Name("SUB\xff")}}), "SUB\\A.TXT", kTime,
         kDate},
        {"level 2, name, folder and CRC",
         Level2({{0x01, Name("B.COM")}, {0x02, Name("X\xffY\xff")}}, kUnix), "X\\Y\\B.COM",
         kUnixTime, kUnixDate},
        {"level 2 without a CRC", Level2({{0x01, Name("B.COM")}}, kUnix, false), "B.COM", kUnixTime,
         kUnixDate},
        {"level 2 with its padding byte", Level2({{0x01, Name("B.COM")}}, kUnix, true, true),
         "B.COM", kUnixTime, kUnixDate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = c.file;
        file.push_back(0);  // the end mark
        Read r = ReadAtStart(file);
        ASSERT_EQ(r.step, LzhStep::Member) << static_cast<int>(r.header.fault);
        EXPECT_EQ(S(r.header.name), c.name);
        EXPECT_EQ(r.header.member.method, LzhMethod::Stored);
        // For level 1 this proves that the chain was taken off, since its field holds chain and
        // data together.
        EXPECT_EQ(r.header.member.packedSize, kData.size());
        EXPECT_EQ(r.header.member.originalSize, kData.size());
        EXPECT_EQ(r.header.member.crc, Crc(kData));
        EXPECT_EQ(r.header.member.dataPosition, c.file.size() - kData.size());
        EXPECT_EQ(r.header.next, c.file.size());
        EXPECT_FALSE(r.header.dataCut);
        EXPECT_EQ(r.header.stamp.time, c.time);
        EXPECT_EQ(r.header.stamp.date, c.date);
        // Reading on from the end of the member must land exactly on the zero byte added above.
        EXPECT_EQ(ReadAtStart(file, static_cast<std::uint32_t>(c.file.size())).step,
                  LzhStep::EndMark);
    }
}

TEST(ReadLzhHeader, EachDamageHasItsFault)
{
    const Bytes zero = Level0("QSPH.COM");
    // The base header ends at 32, with the first extended size at 30 and 31. The chain is 11
    // bytes, 32 to 42, and the data follows to make 50.
    const Bytes one = Level1("A.TXT", {{0x01, Name("LONG.TXT")}});
    // The fixed part is 26 bytes, the common header 5 and the name header 8, so the total size is
    // 39 and the name lies at 32 to 36.
    const Bytes two = Level2({{0x01, Name("B.COM")}}, 1000000000);
    struct Case {
        const char* what;
        Bytes file;
        HeaderFault fault;
    };
    // Several cases break more than one rule, so the table also fixes the order of the checks:
    // level 3 must be reported before the wrong sum, and wrong sizes in level 2 before the wrong
    // CRC. The two resummed cases would otherwise stop at the sum.
    const Case cases[] = {
        // Names, dates, attributes and the level byte are under the sum.
        {"level 0, a name byte", With(zero, 23, 'X'), HeaderFault::Sum},
        {"level 0, the date", With(zero, 17, 0xFF), HeaderFault::Sum},
        {"level 0, the attribute", With(zero, 19, 0x21), HeaderFault::Sum},
        // Level 1 wants more header than the size byte gives.
        {"level 0, the level byte", With(zero, 20, 1), HeaderFault::Sizes},
        {"level 0, the sum itself", With(zero, 1, static_cast<std::uint8_t>(zero[1] + 1)),
         HeaderFault::Sum},
        {"level 0, a size byte short of the name", With(zero, 0, 22 + 7), HeaderFault::Sizes},
        {"level 0, cut inside the name", Cut(zero, 26), HeaderFault::Cut},
        {"level 0, cut inside the fixed part", Cut(zero, 10), HeaderFault::Cut},
        {"no method", With(zero, 3, 'L'), HeaderFault::NotHeader},
        {"level 3", With(zero, 20, 3), HeaderFault::Level},
        {"level 1, a name byte", With(one, 23, 'X'), HeaderFault::Sum},
        {"level 1, an extended header past the file", Cut(one, one.size() - 9), HeaderFault::Cut},
        {"level 1, an extended header of size 1", Resummed(With(one, 30, 1)), HeaderFault::Sizes},
        {"level 1, a first extended size past the file", Resummed(With(one, 31, 0x70)),
         HeaderFault::Cut},
        {"level 2, a name byte", With(two, 33, 'X'), HeaderFault::HeaderCrc},
        {"level 2, the time", With(two, 16, 0), HeaderFault::HeaderCrc},
        {"level 2, the level byte", With(two, 20, 7), HeaderFault::Level},
        {"level 2, a size past the header", With(two, 24, static_cast<std::uint8_t>(two[24] + 40)),
         HeaderFault::Sizes},
        {"level 2, a total size short of its extended headers",
         With(two, 0, static_cast<std::uint8_t>(two[0] - 4)), HeaderFault::Sizes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = c.file;
        Read r = ReadAtStart(file);
        EXPECT_EQ(r.step, LzhStep::Damaged);
        EXPECT_EQ(static_cast<int>(r.header.fault), static_cast<int>(c.fault));
    }
}

TEST(ReadLzhHeader, TheNextHeaderNeverLiesPastTheFile)
{
    Bytes member = Level0("A.TXT");
    // The header is 29 bytes, and 29 + FFFFFFF0h wraps to 13 in 32 bits. A plain sum would point
    // back into this header, and a walk over the members could loop.
    Put32(member, 7, 0xFFFFFFF0u);  // a packed size past 2^32 - position
    // The packed size is under the sum, so without this the reader would stop there and the test
    // would show nothing.
    Resum(member);
    Read r = ReadAtStart(member);
    ASSERT_EQ(r.step, LzhStep::Member);
    EXPECT_TRUE(r.header.dataCut);
    EXPECT_EQ(r.header.next, member.size());
    // A file that ends right behind a member is not damaged; it only lacks the end mark.
    EXPECT_EQ(ReadAtStart(member, static_cast<std::uint32_t>(member.size())).step,
              LzhStep::NoEndMark);
    // A level-1 header whose extended headers claim more than its packed size.
    Bytes one = Level1("A.TXT", {{0x01, Name("LONG.TXT")}});
    // The chain takes 11 bytes but the field allows 3, so subtracting it would go below zero.
    Put32(one, 7, 3);
    Resum(one);
    EXPECT_EQ(static_cast<int>(ReadAtStart(one).header.fault),
              static_cast<int>(HeaderFault::Sizes));
}

TEST(StubView, TheSelfExtractorsOwnRule)
{
    Bytes member = Level0("VEDERAZO.BAT");
    std::string path = TempPath("stub");
    // The member starts at 100 behind filler bytes. It takes 24 + 12 + 7 = 43 bytes, so the end
    // mark lies at 143, the last byte.
    Bytes file(100, 0x90);
    file.insert(file.end(), member.begin(), member.end());
    file.push_back(0);
    WriteFile(path, file);
    ByteFile f{};
    AssignFile(f, T(path));
    ResetFile(f);
    StubHeader h{};
    ASSERT_EQ(ReadStubHeader(f, 100, h), StubStep::Member);
    EXPECT_EQ(StubNextPosition(100, h), 100 + 24 + 12 + kData.size());
    EXPECT_EQ(ReadStubHeader(f, static_cast<std::uint32_t>(file.size() - 1), h), StubStep::EndMark);
    // Position 10 holds filler with no method in it; the next read starts inside the data with
    // only five bytes left, too few for a header.
    EXPECT_EQ(ReadStubHeader(f, 10, h), StubStep::Broken);
    EXPECT_EQ(ReadStubHeader(f, static_cast<std::uint32_t>(file.size() - 5), h), StubStep::Broken);
    // The size byte is not used; the position wraps at 2^32.
    ASSERT_EQ(ReadStubHeader(f, 100, h), StubStep::Member);
    h.bytes[0] = 200;
    // The packed size becomes FFFFFFFFh, which adds as -1 modulo 2^32: 100 + 24 + 12 - 1 = 135.
    // The size byte of 200 set above must not change that.
    for (int i = 0; i < 4; ++i) h.bytes[7 + i] = 0xFF;
    EXPECT_EQ(StubNextPosition(100, h), 100u + 24 + 12 - 1);
    CloseFile(f);
    std::remove(path.c_str());
}

TEST(DosStampOfUnixTime, ThroughDosYears)
{
    struct Case {
        std::uint32_t seconds;
        unsigned year, month, day, hour, minute, second;
    };
    // 2000 is a leap year and 2100 is not, so the day after 28 February 2100 is 1 March. Second 59
    // is halved to 29, which the table writes as 58. Times before 1980, such as 0, become the
    // first DOS day.
    const Case cases[] = {
        {315532800, 1980, 1, 1, 0, 0, 0},    {951782400, 2000, 2, 29, 0, 0, 0},
        {1000000000, 2001, 9, 9, 1, 46, 40}, {4102444799u, 2099, 12, 31, 23, 59, 58},
        {4107542400u, 2100, 3, 1, 0, 0, 0},  {0, 1980, 1, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        dos::DateTime t = DosStampOfUnixTime(c.seconds);
        EXPECT_EQ(t.date, ((c.year - 1980) << 9) | (c.month << 5) | c.day) << c.seconds;
        EXPECT_EQ(t.time, (c.hour << 11) | (c.minute << 5) | (c.second / 2)) << c.seconds;
    }
}
