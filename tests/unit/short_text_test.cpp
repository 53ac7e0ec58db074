/*
 * Checks that ShortText results stop at 255 characters, that parts are taken from either end, and
 * that numbers are padded on the left.
 */
#include <gtest/gtest.h>

#include "test_support.h"

TEST(ShortText, ResultsAreCutTo255Characters)
{
    // 250 + 10 characters pass the limit by 5, so just "01234" of the added text stays.
    ShortText t = T(std::string(250, 'a'));
    AppendText(t, "0123456789");
    EXPECT_EQ(t.len, 255);
    EXPECT_EQ(S(t), std::string(250, 'a') + "01234");
    EXPECT_EQ(MakeText(std::string(300, 'x').c_str()).len, 255);
}

TEST(ShortText, PartsCountFromTheEnds)
{
    EXPECT_EQ(S(RightPart(T("PROG.COM"), 3)), "COM");
    EXPECT_EQ(S(RightPart(T("AB"), 3)), "AB");
    EXPECT_EQ(S(LeftPart(T("PROG.COM"), 4)), "PROG");
}

TEST(ShortText, DecimalText)
{
    // `width` is a minimum: 12345 in width 10 gets five leading spaces, and width 0 adds none.
    struct Case {
        std::int32_t value;
        unsigned width;
        const char* text;
    };
    const Case cases[] = {
        {12345, 10, "     12345"},
        {0, 10, "         0"},
        {5556, 0, "5556"},
        {-120, 0, "-120"},
        {2147483647, 10, "2147483647"},
        {-2147483647 - 1, 0, "-2147483648"},
        {7, 3, "  7"},
    };
    for (const Case& c : cases) EXPECT_EQ(S(DecimalText(c.value, c.width)), c.text) << c.value;
}

// A header's sizes run to 4 GB: past 2^31 they stay positive.
TEST(ShortText, UnsignedDecimalText)
{
    EXPECT_EQ(S(UnsignedDecimalText(4294967295u, 0)), "4294967295");
    // Ten digits in width 12 leave two spaces.
    EXPECT_EQ(S(UnsignedDecimalText(2147483648u, 12)), "  2147483648");
    EXPECT_EQ(S(UnsignedDecimalText(0, 3)), "  0");
}
