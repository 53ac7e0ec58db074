/*
 * Checks the helpers for upper case, trimming, file names and byte search, mostly through tables
 * of inputs and expected results. T and S convert between std::string and ShortText with an
 * explicit length, so zero bytes inside a text survive the trip. Positions in file names count
 * from 1, with 0 for no dot, while FindBytes counts from 0 and gives 65535 when nothing is found.
 */
#include <gtest/gtest.h>

#include "test_support.h"
#include "text_helpers.h"

TEST(UpperChar, LettersAndTheCodePageTable)
{
    // Every code: a-z shift down, 129-167 through the table, the rest unchanged.
    const std::uint8_t table[39] = {154, 144, 65,  142, 65,  143, 128, 69, 69, 69,  73,  73,  73,
                                    142, 143, 144, 146, 146, 79,  153, 79, 85, 85,  89,  153, 154,
                                    155, 156, 157, 158, 159, 65,  73,  79, 85, 165, 165, 65,  79};
    // The counter is wider than a byte because a std::uint8_t would wrap to 0 and the loop would
    // not end.
    for (unsigned c = 0; c < 256; ++c) {
        std::uint8_t expected = static_cast<std::uint8_t>(c);
        if (c >= 'a' && c <= 'z') expected = static_cast<std::uint8_t>(c - 32);
        if (c >= 129 && c <= 167) expected = table[c - 129];
        EXPECT_EQ(UpperChar(static_cast<std::uint8_t>(c)), expected) << c;
    }
}

TEST(UpperText, KeepsLengthAndMapsEachCharacter)
{
    EXPECT_EQ(S(UpperText(T("comspec"))), "COMSPEC");
    // 0x80 and 0xa8 lie just outside the table's range of 129 to 167 and '{' just past 'z', so
    // they stay. The expected text is split because "\x90A" would read as one hex escape.
    EXPECT_EQ(S(UpperText(T("\x82\x83\x98\x80{\xa8Z9"))),
              "\x90"
              "A"
              "Y\x80{\xa8Z9");
    EXPECT_EQ(UpperText(T("")).len, 0);
}

TEST(TrimText, RemovesCode32OrLessAtBothEnds)
{
    struct Case {
        std::string in, out;
    };
    // The explicit lengths keep the zero bytes in the input. 0xff must stay: compared as a signed
    // char it would be -1 and count as 32 or less.
    const Case cases[] = {
        {std::string(" \t\0 \x01", 5), ""},
        {"  a b  ", "a b"},
        {"\xff"
         "x\xff",
         "\xff"
         "x\xff"},
        {std::string("\0GO.BAT\0", 8), "GO.BAT"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(S(TrimText(T(c.in))), c.out);
}

TEST(FileNames, ExtensionDotReplaceAndDirectoryPart)
{
    struct Case {
        std::string name;
        bool hasExtension;
        std::uint16_t dot;
        std::string replaced, directory;
    };
    // `dot` is the last dot even when a backslash after it makes the result false, as in
    // "DIR.X\NAME" with 4. ReplaceExtension then appends ".LZH" instead of cutting there.
    // DirectoryPart drops the closing backslash except in a root such as "C:\" or "\".
    const Case cases[] = {
        {"NAME.COM", true, 5, "NAME.LZH", ""},
        {"NAME", false, 0, "NAME.LZH", ""},
        {"NAME.", true, 5, "NAME.LZH", ""},
        {"A.B.C", true, 4, "A.B.LZH", ""},
        {"DIR.X\\NAME", false, 4, "DIR.X\\NAME.LZH", "DIR.X"},
        {".\\NAME", false, 1, ".\\NAME.LZH", "."},
        {"C:\\DOS\\LHARC.EXE", true, 13, "C:\\DOS\\LHARC.LZH", "C:\\DOS"},
        {"C:\\LHARC.EXE", true, 9, "C:\\LHARC.LZH", "C:\\"},
        {"C:LHARC.EXE", true, 8, "C:LHARC.LZH", "C:"},
        {"\\LHARC.EXE", true, 7, "\\LHARC.LZH", "\\"},
        {"C:\\DOS\\", false, 0, "C:\\DOS\\.LZH", "C:\\DOS"},
        {"", false, 0, ".LZH", ""},
        {std::string("A\0B", 3), false, 0, std::string("A\0B.LZH", 7), std::string("A\0", 2)},
    };
    for (const Case& c : cases) {
        // 99 is no expected position, so a call that left `dot` unset would show up.
        std::uint16_t dot = 99;
        EXPECT_EQ(FindExtensionDot(T(c.name), dot), c.hasExtension) << c.name;
        EXPECT_EQ(dot, c.dot) << c.name;
        EXPECT_EQ(S(ReplaceExtension(T(c.name), T("LZH"))), c.replaced) << c.name;
        EXPECT_EQ(S(DirectoryPart(T(c.name))), c.directory) << c.name;
    }
}

TEST(FileNames, OnlySixtyFourCharactersAfterTheDotAreScanned)
{
    // A backslash 65 characters after the dot is not seen.
    std::string far = "A." + std::string(64, 'x') + "\\B";
    std::uint16_t dot = 0;
    EXPECT_TRUE(FindExtensionDot(T(far), dot));
    // With 63 fillers the backslash is the 64th character after the dot, the last one scanned, so
    // the dot belongs to a folder name.
    std::string near = "A." + std::string(63, 'x') + "\\B";
    EXPECT_FALSE(FindExtensionDot(T(near), dot));
    EXPECT_EQ(dot, 2);
}

TEST(FileNames, EnsureBackslash)
{
    struct Case {
        std::string in, out;
    };
    // Nothing is added to an empty text or after ':' or '\', so "C:" does not turn into the root
    // "C:\".
    const Case cases[] = {{"", ""}, {"C:", "C:"}, {"C:\\", "C:\\"}, {"C:\\DOS", "C:\\DOS\\"}};
    for (const Case& c : cases) EXPECT_EQ(S(EnsureBackslash(T(c.in))), c.out);
}

TEST(FindBytes, FirstOffsetOrNotFound)
{
    struct Case {
        std::string block, pattern;
        std::uint16_t result;
    };
    // An empty pattern counts as not found, letter case matters, and the first of two matches
    // wins. Both lengths are passed, so zero bytes can be searched for.
    const Case cases[] = {
        {"PATH=x", "PATH=", 0},    {"PATH=", "PATH=", 0},
        {"abcPATH=", "PATH=", 3},  {"abc", "", 65535},
        {"PATH", "PATH=", 65535},  {"xPATH=PATH=", "PATH=", 1},
        {"path=", "PATH=", 65535}, {std::string("a\0\0b", 4), std::string("\0\0", 2), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindBytes(c.block.data(), static_cast<std::uint16_t>(c.block.size()),
                            c.pattern.data(), static_cast<std::uint16_t>(c.pattern.size())),
                  c.result)
            << c.block << " / " << c.pattern;
}
