#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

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

namespace {

// The stub's own tables, as its source has them: the refused bytes and the
// device names it hashes.
struct StubTables {
    std::string refused;
    std::vector<std::string> devices;
};

StubTables ReadStubTables()
{
    StubTables tables;
    std::ifstream source(SFX_STUB_SOURCE);
    std::string line;
    while (std::getline(source, line)) {
        std::size_t open = line.find('\'');
        std::size_t close = line.rfind('\'');
        if (open == std::string::npos || close <= open) continue;
        std::string quoted = line.substr(open + 1, close - open - 1);
        if (line.rfind("refused_bytes db", 0) == 0) tables.refused = quoted;
        if (line.find("devhash '") != std::string::npos && line.find("%macro") == std::string::npos)
            tables.devices.push_back(quoted);
    }
    return tables;
}

}  // namespace

TEST(StubWritesName, AgreesWithTheStubsSource)
{
    StubTables stub = ReadStubTables();
    ASSERT_NE(stub.refused.find('.'), std::string::npos) << "the refused bytes were not found";
    ASSERT_EQ(stub.devices.size(), 12u) << "the device names were not found";
    for (unsigned c = 1; c < 256; ++c) {
        if (c == '.') continue;
        bool refused =
            c < ' ' || c == 127 || stub.refused.find(static_cast<char>(c)) != std::string::npos;
        std::string name = std::string("A") + static_cast<char>(c) + ".COM";
        EXPECT_EQ(StubWritesName(T(name)), !refused) << c;
    }
    for (const std::string& device : stub.devices) {
        EXPECT_FALSE(StubWritesName(T(device))) << device;
        EXPECT_FALSE(StubWritesName(T(device + ".EXE"))) << device;
        std::string lower = device;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_FALSE(StubWritesName(T(lower + ".com"))) << device;
    }
}
