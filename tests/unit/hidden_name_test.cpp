#include <gtest/gtest.h>

#include "hidden_name.h"
#include "test_support.h"

TEST(HiddenNameOf, MovesTheBaseUpAndReplacesWhatNoNameHolds)
{
    struct Case {
        std::string name, hidden;
    };
    const Case cases[] = {
        {"PROG.COM", "QSPH.COM"},
        {"ZAP.EXE", "ABQ.EXE"},
        {"WIN95.COM", "XJO06.COM"},
        {"MAKE9.EXE", "NBLF0.EXE"},
        {"A-B.COM", "B_C.COM"},
        {"SETUP~1.COM", "TFUVQ_2.COM"},
        {"!)X.COM", "__Y.COM"},
        {"{\xff.COM", "__.COM"},
        {"A.B.C", "B.B.C"},
        {"XCOM", "YDPN"},
        {"\x80@`$.EXE",
         "\x81"
         "Aa%.EXE"},
    };
    for (const Case& c : cases) EXPECT_EQ(S(HiddenNameOf(T(c.name))), c.hidden) << c.name;
}

TEST(HiddenNameOf, EveryByteOfANameGivesOneTheStubWritesAndNoOther)
{
    // For every byte a DOS name may hold before its dot: the hidden name is
    // one the stub writes and differs from the program's at that place.
    const std::string refused = "\"*+,./:;<=>?[\\]|";
    for (unsigned c = 33; c < 256; ++c) {
        if (refused.find(static_cast<char>(c)) != std::string::npos) continue;
        std::string name = std::string("A") + static_cast<char>(c) + ".COM";
        ShortText hidden = HiddenNameOf(T(name));
        EXPECT_TRUE(StubWritesName(hidden)) << c << " gives " << S(hidden);
        EXPECT_NE(hidden.ch[1], static_cast<std::uint8_t>(c)) << c;
    }
}

TEST(FirstHiddenNameOf, IsTheMoveAloneWhereTodaysRuleDiffers)
{
    EXPECT_EQ(S(FirstHiddenNameOf(T("SETUP~1.COM"))),
              "TFUVQ\x7f"
              "2.COM");
    EXPECT_EQ(S(FirstHiddenNameOf(T("ZAP9.COM"))), "ABQ:.COM");
    EXPECT_EQ(S(FirstHiddenNameOf(T("PROG.COM"))), "QSPH.COM");
}

TEST(StubWritesName, TheStubsOwnRules)
{
    struct Case {
        std::string name;
        bool written;
    };
    const Case cases[] = {
        {"QSPH.COM", true},     {"VEDERAZO.BAT", true}, {"qsph.com", true},  {"", false},
        {"A..B", false},        {"A.B.C", false},       {"A B.COM", false},  {"A\x7f.COM", false},
        {"A\x1f.COM", false},   {"B:.COM", false},      {"A\\B.COM", false}, {"A/B", false},
        {"A|B.COM", false},     {"AUX.COM", false},     {"aux.com", false},  {"CLOCK$.EXE", false},
        {"COM1", false},        {"LPT3.TXT", false},    {"CONX.COM", true},  {"COM5.COM", true},
        {"\x80\x81.COM", true},
    };
    for (const Case& c : cases) EXPECT_EQ(StubWritesName(T(c.name)), c.written) << c.name;
}
