/*
 * Splits each command tail with ParamCountOf and ParamOf and holds both to one list of expected
 * words, from empty tails to quotes and control bytes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "command_line.h"
#include "test_support.h"

TEST(CommandLine, WordsAreRunsAboveCode32)
{
    struct Case {
        std::string tail;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {" PROG.COM -v /x", {"PROG.COM", "-v", "/x"}},
        {"a\tb\x01"
         "c",
         {"a", "b", "c"}},
        {"\"two words\"  x", {"\"two", "words\"", "x"}},
        {std::string("x\0y", 3), {"x", "y"}},
    };
    for (const Case& c : cases) {
        ShortText tail = T(c.tail);
        ASSERT_EQ(ParamCountOf(tail), c.words.size()) << c.tail;
        for (unsigned i = 0; i < c.words.size(); ++i)
            EXPECT_EQ(S(ParamOf(tail, i + 1)), c.words[i]) << c.tail;
        // Word numbers start at 1; the number after the last gives an empty string, which is word
        // 1 for a blank tail.
        EXPECT_EQ(ParamOf(tail, static_cast<unsigned>(c.words.size()) + 1).len, 0);
    }
}
