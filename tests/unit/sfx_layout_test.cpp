/*
 * Builds files that are zero except for a few marked bytes and checks where LocateArchive finds an
 * archive in them, then checks the header helpers on bytes held in memory. WriteFile makes each
 * file; Locate, or the test itself, opens, searches, closes and deletes it. A hit needs '-' and
 * 'l' at offsets 2 and 3 of a header at 1290 or, failing that, at 1322, which is why the marks sit
 * at 1292 and 1324. Without a hit the result is 0.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "lzh_header.h"
#include "runtime.h"
#include "sfx_layout.h"
#include "test_support.h"

namespace {

// A file of `size` zero bytes with `marks` written at given positions.
struct Mark {
    std::uint32_t position;
    std::string bytes;
};

std::string WriteFile(const std::string& name, std::size_t size, std::initializer_list<Mark> marks)
{
    std::string data(size, '\0');
    // Mark bytes past `size` are dropped, so the file keeps its exact length: with size 1293, "-l"
    // at 1292 leaves just the '-'.
    for (const Mark& m : marks)
        for (std::size_t i = 0; i < m.bytes.size() && m.position + i < size; ++i)
            data[m.position + i] = m.bytes[i];
    std::string path = TempPath(std::string("layout-") + name);
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before a caller opens it.
    std::ofstream(path, std::ios::binary) << data;
    return path;
}

// Deletes the file after the search, so a path serves for one call and its name can be written
// again. The caller owns `header` and can carry its bytes into the next call.
std::uint32_t Locate(const std::string& path, HeaderBuffer& header)
{
    ByteFile file;
    AssignFile(file, T(path));
    FileMode = 0;
    ResetFile(file);
    std::uint32_t offset = LocateArchive(file, header);
    CloseFile(file);
    unlink(path.c_str());
    return offset;
}

}  // namespace

TEST(LocateArchive, TestsBothOffsetsInOrder)
{
    struct Case {
        const char* what;
        std::size_t size;
        std::initializer_list<Mark> marks;
        std::uint32_t offset;
    };
    // A header at 1290 needs the bytes up to 1293, so 1294 is the shortest file that matches
    // there; for 1322 it is 1326.
    const Case cases[] = {
        {"small program", 300, {}, 0},
        {"-l at 1290", 1400, {{1292, "-l"}}, 1290},
        {"-l at 1322 only", 1400, {{1324, "-l"}}, 1322},
        {"-l at both", 1400, {{1292, "-l"}, {1324, "-l"}}, 1290},
        {"-L is not a header", 1400, {{1292, "-L"}}, 0},
        {"-h is not a header", 1400, {{1292, "-h"}}, 0},
        {"just long enough at 1290", 1294, {{1292, "-l"}}, 1290},
        {"ends at offset 2 of the header at 1290", 1293, {{1292, "-l"}}, 0},
        {"just long enough at 1322", 1326, {{1324, "-l"}}, 1322},
        {"ends at offset 2 of the header at 1322", 1325, {{1324, "-l"}}, 0},
    };
    for (const Case& c : cases) {
        HeaderBuffer header;
        std::string path = WriteFile("case", c.size, c.marks);
        EXPECT_EQ(Locate(path, header), c.offset) << c.what;
    }
}

TEST(LocateArchive, StaleBufferBytesDoNotCount)
{
    HeaderBuffer header;
    // The first file leaves "-l" in the buffer; the second ends at offset 2
    // of its header at 1290.
    EXPECT_EQ(Locate(WriteFile("a", 1400, {{1292, "-l"}}), header), 1290u);
    // This file delivers '-' at header offset 2 and nothing at offset 3, where the 'l' of the
    // first search may still lie. The count of bytes read must decide, not the buffer.
    EXPECT_EQ(Locate(WriteFile("b", 1293, {{1292, "-"}}), header), 0u);
}

TEST(LocateArchive, SaysHowMuchOfTheFirstFixedPartTheFileHeld)
{
    struct Case {
        std::size_t size;
        std::uint32_t offset;
        std::uint16_t delivered;
    };
    // The count is the file size less 1290, capped at the 22 bytes of the fixed part: 110 gives
    // 22, 1300 - 1290 gives 10.
    const Case cases[] = {{1400, 1290, 22}, {1300, 1290, 10}, {1294, 1290, 4}};
    for (const Case& c : cases) {
        std::string path = WriteFile("held", c.size, {{1292, "-l"}});
        ByteFile file;
        AssignFile(file, T(path));
        FileMode = 0;
        ResetFile(file);
        HeaderBuffer header;
        std::uint16_t delivered = 0;
        EXPECT_EQ(LocateArchive(file, header, delivered), c.offset) << c.size;
        EXPECT_EQ(delivered, c.delivered) << c.size;
        CloseFile(file);
        unlink(path.c_str());
    }
}

TEST(LocateArchive, LeavesTheFileAtTheFirstName)
{
    // The name starts right after the fixed part, at 1290 + 22 = 1312, so the next read must
    // return "ABC" without a seek.
    std::string path = WriteFile("name", 1400, {{1290, "\x22\x01-lh0-"}, {1312, "ABC"}});
    ByteFile file;
    AssignFile(file, T(path));
    FileMode = 0;
    ResetFile(file);
    HeaderBuffer header;
    ASSERT_EQ(LocateArchive(file, header), 1290u);
    EXPECT_EQ(header[2], '-');
    char name[3];
    ASSERT_EQ(ReadBlock(file, name, 3), 3);
    EXPECT_EQ(std::string(name, 3), "ABC");
    CloseFile(file);
    unlink(path.c_str());
}

TEST(StubNextPosition, AddsFixedPartNameCrcAndPackedData)
{
    struct Case {
        std::uint32_t position;
        std::uint8_t nameLength;
        std::uint32_t packed;
        std::uint32_t next;
    };
    // The step is 24 + name length + packed size: 24 + 12 + 700 = 736. In the last row the sum
    // passes 2^32 and comes out as 9.
    const Case cases[] = {
        {1290, 12, 700, 1290 + 736},
        {1322, 0, 0, 1346},
        {1290, 255, 0xFFFFFFFFu, 1290 + 24 + 255 - 1},  // wraps at 2^32
        {0xFFFFFFF0u, 1, 0, 0xFFFFFFF0u + 25},
    };
    for (const Case& c : cases) {
        StubHeader header{};
        header.bytes[21] = c.nameLength;
        // The packed size lies at offsets 7 to 10, low byte first: 700 is stored as BC 02 00 00.
        for (int i = 0; i < 4; ++i)
            header.bytes[7 + i] = static_cast<std::uint8_t>(c.packed >> (8 * i));
        EXPECT_EQ(StubNextPosition(c.position, header), c.next);
    }
}

TEST(IsMemberHeader, OnlyOffsetsTwoAndThree)
{
    std::uint8_t header[kHeaderFixedLength] = {};
    header[2] = '-';
    header[3] = 'l';
    EXPECT_TRUE(IsMemberHeader(header));
    // Offset 3 still holds 'l', but a length of 3 puts it outside the valid bytes.
    EXPECT_FALSE(IsMemberHeader(header, 3));
    header[3] = 'L';
    EXPECT_FALSE(IsMemberHeader(header));
}

TEST(StubBatchName, DecodesTheField)
{
    struct Case {
        std::string field, name;
    };
    // The field is trimmed and put in upper case, then cut three characters after the dot. A zero
    // inside those three stays, as in "GO.BA\0", so the trimming comes before the cut.
    const Case cases[] = {
        {std::string("VEDERAZO.BAT\0", 13), "VEDERAZO.BAT"},
        {std::string("vederazo.bat\0", 13), "VEDERAZO.BAT"},
        {std::string("GO.BAT\0\0\0\0\0\0\0", 13), "GO.BAT"},
        {std::string("GO.BAT\0ABCDEF", 13), "GO.BAT"},
        {"  RUN.BAT    ", "RUN.BAT"},
        {"SETUP.BATXYZQ", "SETUP.BAT"},
        {std::string("GO.BA\0ABCDEFG", 13), std::string("GO.BA\0", 6)},
        {std::string(13, ' '), ""},
        {std::string(13, '\0'), ""},
        {"VEDERAZO.BA\0T", std::string("VEDERAZO.BA", 11)},   // the 13th byte is not used
        {std::string("NODOTNAME\0\0\0\0", 13), "NODOTNAME"},  // no dot: not cut
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(StubBatchName(reinterpret_cast<const std::uint8_t*>(c.field.data()))), c.name)
            << c.field;
}
