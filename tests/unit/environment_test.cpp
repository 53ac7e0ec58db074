/*
 * Builds DOS environment blocks in memory and runs the variable lookup and the path search over
 * them, then tries FileExists and OpenAnswer on real files in scratch folders. The path search
 * needs no disk: Search hands it Probe, which answers from `present` and logs each candidate in
 * `tries`, so a case can state the exact order of names as well as the result. Both are shared
 * between tests: `present` must be set before a Search, while Search clears `tries` itself. The
 * file tests change the global FileMode and set it back to 2 at their end.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "environment.h"
#include "runtime.h"
#include "test_support.h"

namespace {

// A DOS environment block: the variables, the double NUL, the count word
// and the program's path.
std::string Block(const std::vector<std::string>& vars, const std::string& program)
{
    std::string b;
    for (const std::string& v : vars) b += v + '\0';
    // An empty list still takes two NULs: no variables gives 00 00 01 00 and the path, while A=1
    // alone gives A=1 00 00 01 00 and the path.
    if (vars.empty()) b += '\0';
    b += '\0';
    // The count word is 1, low byte first. The length is given because a literal passed without it
    // would end at its NUL.
    b += std::string("\x01\x00", 2);
    b += program + '\0';
    return b;
}

ShortText Lookup(const std::string& block, const std::string& name)
{
    // The length goes over as 16 bits, so a test block must stay below 64 KB.
    return GetEnvValueIn(reinterpret_cast<const std::uint8_t*>(block.data()),
                         static_cast<std::uint16_t>(block.size()), T(name));
}

// Records every candidate; answers true for the names in `present`.
std::vector<std::string> tries;
std::set<std::string> present;
bool Probe(const ShortText& name)
{
    tries.push_back(S(name));
    return present.count(S(name)) != 0;
}

struct SearchResult {
    bool found;
    std::string fullName;
};

SearchResult Search(const std::string& block, std::uint16_t version, const std::string& name)
{
    tries.clear();
    // Starts as junk, so a search that fails without setting the name is noticed: the cases expect
    // the bare file name then.
    ShortText full = T("garbage");
    bool found =
        FindOnPathIn(reinterpret_cast<const std::uint8_t*>(block.data()),
                     static_cast<std::uint16_t>(block.size()), version, Probe, T(name), full);
    return {found, S(full)};
}

}  // namespace

TEST(GetEnvValue, Lookups)
{
    // Comspec stands first but in mixed case. Looking up comspec still gives =X, from the later
    // COMSPEC: the key is upper-cased, the names in the block are not.
    const std::string block = Block({"Comspec=C:\\LOWER.COM", "MYPATH=X", "COMSPEC==X",
                                     "PATH=", "LONG=" + std::string(300, 'v'), "COMSPEC=second"},
                                    "C:\\T.COM");
    struct Case {
        std::string name, value;
    };
    const Case cases[] = {
        {"", ""},            // empty name: empty value
        {"comspec", "=X"},   // key upper-cased; the first match wins; '=' kept
        {"COMSPEC=", "=X"},  // a trailing '=' is not doubled
        {"PATH", ""},        // present but empty
        {"MYPATH", "X"},
        {"YPATH", ""},                    // only whole variable names match
        {"LONG", std::string(255, 'v')},  // cut to 255 characters
        {"MISSING", ""},
        {"T.COM", ""},  // the program path is no variable
    };
    for (const Case& c : cases) EXPECT_EQ(S(Lookup(block, c.name)), c.value) << c.name;
}

// The program path C:\A=B reads like a variable, so a lookup that ran on past the end of the list
// would answer B for C:\A.
TEST(GetEnvValue, BlocksWithoutVariablesOrEnd)
{
    // No variable at all: the list ends at its first byte.
    EXPECT_EQ(S(Lookup(Block({}, "C:\\A=B"), "C:\\A")), "");
    // A block cut short, without its double NUL, is read only as far as it goes.
    std::string cut = "A=1";
    cut += '\0';
    cut += "B=2";
    // The block is the seven bytes A=1, NUL, B=2, so the last value is ended by the block's size
    // and not by a NUL.
    EXPECT_EQ(S(Lookup(cut, "B")), "2");
    EXPECT_EQ(S(Lookup(cut, "C")), "");
}

TEST(FindOnPath, TriesInOrder)
{
    struct Case {
        const char* what;
        std::string block;
        // The major version is in the high byte and the minor in the low one: 0x0300 is 3.00 and
        // 0x0214 is 2.20.
        std::uint16_t version;
        std::set<std::string> present;
        bool found;
        std::string fullName;
        // The names in the order they are probed; the list ends at the first one that is present.
        std::vector<std::string> tries;
    };
    // The double semicolon and the one at the end make two empty entries. Were they not skipped,
    // each would add a name to the tries.
    const std::string dosPath = "PATH=C:\\DOS;;D:\\UTIL;";
    const Case cases[] = {
        {"current folder first",
         Block({dosPath}, "C:\\BIN\\SFXWRAP.COM"),
         0x0500,
         {"LHARC.EXE"},
         true,
         "LHARC.EXE",
         {"LHARC.EXE"}},
        {"program folder, then the path, empty entries skipped",
         Block({"A=1", dosPath}, "C:\\BIN\\SFXWRAP.COM"),
         0x0500,
         {"D:\\UTIL\\LHARC.EXE"},
         true,
         "D:\\UTIL\\LHARC.EXE",
         {"LHARC.EXE", "C:\\BIN\\LHARC.EXE", "C:\\DOS\\LHARC.EXE", "D:\\UTIL\\LHARC.EXE"}},
        {"program folder found",
         Block({dosPath}, "C:\\BIN\\SFXWRAP.COM"),
         0x0500,
         {"C:\\BIN\\LHARC.EXE"},
         true,
         "C:\\BIN\\LHARC.EXE",
         {"LHARC.EXE", "C:\\BIN\\LHARC.EXE"}},
        {"before DOS 3 the program folder is not tried",
         Block({dosPath}, "C:\\BIN\\S.COM"),
         0x0214,
         {},
         false,
         "LHARC.EXE",
         {"LHARC.EXE", "C:\\DOS\\LHARC.EXE", "D:\\UTIL\\LHARC.EXE"}},
        {"DOS 3.00 is the first to try the program folder",
         Block({dosPath}, "C:\\BIN\\S.COM"),
         0x0300,
         {},
         false,
         "LHARC.EXE",
         {"LHARC.EXE", "C:\\BIN\\LHARC.EXE", "C:\\DOS\\LHARC.EXE", "D:\\UTIL\\LHARC.EXE"}},
        {"the last version below 3.00 does not",
         Block({dosPath}, "C:\\BIN\\S.COM"),
         0x02FF,
         {},
         false,
         "LHARC.EXE",
         {"LHARC.EXE", "C:\\DOS\\LHARC.EXE", "D:\\UTIL\\LHARC.EXE"}},
        {"bare drive and root entries",
         Block({"PATH=C:;C:\\"}, "C:\\S.COM"),
         0x0500,
         {},
         false,
         "LHARC.EXE",
         {"LHARC.EXE", "C:\\LHARC.EXE", "C:LHARC.EXE", "C:\\LHARC.EXE"}},
        {"MYPATH before PATH",
         Block({"MYPATH=X:\\", "PATH=Y:\\"}, "C:\\S.COM"),
         0x0500,
         {},
         false,
         "LHARC.EXE",
         {"LHARC.EXE", "C:\\LHARC.EXE", "Y:\\LHARC.EXE"}},
        {"PATH= inside a value does not count",
         Block({"X=PATH=Q:\\"}, "C:\\S.COM"),
         0x0500,
         {},
         false,
         "LHARC.EXE",
         {"LHARC.EXE", "C:\\LHARC.EXE"}},
        {"lower-case path= is no search path",
         Block({"path=C:\\DOS"}, "C:\\S.COM"),
         0x0500,
         {},
         false,
         "LHARC.EXE",
         {"LHARC.EXE", "C:\\LHARC.EXE"}},
        {"no variables: only the program folder",
         Block({}, "C:\\BIN\\S.COM"),
         0x0500,
         {},
         false,
         "LHARC.EXE",
         {"LHARC.EXE", "C:\\BIN\\LHARC.EXE"}},
        {"a lone NUL before the count: only the program folder",
         std::string("\0\x01\x00"
                     "C:\\BIN\\S.COM\0",
                     16),
         0x0500,
         {},
         false,
         "LHARC.EXE",
         {"LHARC.EXE", "C:\\BIN\\LHARC.EXE"}},
        {"program path longer than 99 characters is skipped",
         Block({"PATH=P:"}, "C:\\" + std::string(100, 'D') + "\\S.COM"),
         0x0500,
         {},
         false,
         "LHARC.EXE",
         {"LHARC.EXE", "P:LHARC.EXE"}},
    };
    for (const Case& c : cases) {
        present = c.present;
        SearchResult r = Search(c.block, c.version, "LHARC.EXE");
        EXPECT_EQ(r.found, c.found) << c.what;
        EXPECT_EQ(r.fullName, c.fullName) << c.what;
        // The whole list is compared, so a missing, extra or misplaced probe fails even where the
        // result is right.
        EXPECT_EQ(tries, c.tries) << c.what;
    }
}

// The version allows the program folder and PATH names C:\DOS, yet neither is tried. This differs
// from GetEnvValueIn, which still finds a variable in a block that is cut short.
TEST(FindOnPath, WithoutTheEnvironmentEndOnlyTheNameIsTried)
{
    present.clear();
    std::string block = "PATH=C:\\DOS";  // no NUL anywhere
    SearchResult r = Search(block, 0x0500, "LHARC.EXE");
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.fullName, "LHARC.EXE");
    EXPECT_EQ(tries, std::vector<std::string>{"LHARC.EXE"});
}

TEST(FileExists, DependsOnTheAccessMode)
{
    std::string folder = NewTempFolder("environment");
    ASSERT_FALSE(folder.empty());
    std::string dir = folder;
    // The mixed case on disk matches neither plain.com nor PLAIN.COM, the spellings asked for
    // below, so both cases depend on the search ignoring case.
    std::ofstream(dir + "/Plain.COM") << "x";
    std::ofstream(dir + "/LOCKED.COM") << "x";
    chmod((dir + "/LOCKED.COM").c_str(), 0444);
    mkdir((dir + "/SUB.COM").c_str(), 0755);

    struct Case {
        std::string name;
        std::uint8_t mode;
        bool exists;
    };
    const Case cases[] = {
        {"", 2, false},
        {dir + "/plain.com", 2, true},    // found case-insensitively
        {dir + "\\PLAIN.COM", 0, true},   // backslashes are folder separators
        {dir + "/LOCKED.COM", 2, false},  // read-only: absent for read/write access
        {dir + "/LOCKED.COM", 0, true},
        {dir + "/SUB.COM", 0, false},  // a folder is no file
        {dir + "/MISSING.COM", 0, false},
    };
    for (const Case& c : cases) {
        // FileExists takes its access mode from this global, so it has to be set before each call:
        // 0 is read only, 2 is read and write.
        FileMode = c.mode;
        EXPECT_EQ(FileExists(T(c.name)), c.exists) << c.name << " mode " << int(c.mode);
    }
    // The last case leaves the mode at 0, which would carry over into later tests.
    FileMode = 2;
    std::system(("rm -rf " + dir).c_str());
}

// What the conversion's search for a free name goes by: only 2 means free.
// The opening is for reading, whatever the access mode.
TEST(OpenAnswer, IsTheOpensErrorCode)
{
    std::string folder = NewTempFolder("environment");
    ASSERT_FALSE(folder.empty());
    std::string dir = folder;
    std::ofstream(dir + "/PLAIN.LZH") << "x";
    std::ofstream(dir + "/LOCKED.LZH") << "x";
    chmod((dir + "/LOCKED.LZH").c_str(), 0444);
    mkdir((dir + "/SUB.LZH").c_str(), 0755);
    struct Case {
        std::string name;
        std::uint8_t mode;
        std::uint16_t answer;
    };
    // The answers are DOS error codes: 0 opened, 2 file not found, 3 path not found, 5 access
    // denied. A folder (5) and a name in a folder that does not exist (3) therefore do not count
    // as free. LOCKED.LZH answers 0 even in mode 2, where FileExists calls such a file absent.
    const Case cases[] = {
        {"", 0, 2},
        {dir + "/plain.lzh", 0, 0},
        {dir + "/LOCKED.LZH", 2, 0},
        {dir + "/LOCKED.LZH", 0, 0},
        {dir + "/SUB.LZH", 0, 5},
        {dir + "/MISSING.LZH", 0, 2},
        {dir + "/NOSUCH/X.LZH", 0, 3},
    };
    for (const Case& c : cases) {
        FileMode = c.mode;
        EXPECT_EQ(OpenAnswer(T(c.name)), c.answer) << c.name << " mode " << int(c.mode);
    }
    FileMode = 2;
    std::system(("rm -rf " + dir).c_str());
}

// The whole name reaches the platform: a file named by the first 79
// characters is not the file asked for, and a file under a longer name is.
TEST(FileExists, NameReachesThePlatformWhole)
{
    std::string folder = NewTempFolder("environment");
    ASSERT_FALSE(folder.empty());
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // Working inside the folder keeps the names bare, so their lengths are exactly those built
    // below, with no folder part added.
    ASSERT_EQ(chdir(folder.c_str()), 0);
    const std::string kept(79, 'A');
    std::ofstream(kept) << "x";
    std::ofstream(kept + "LONGER") << "y";
    FileMode = 0;
    // Cut to 79 characters this name would be `kept`, which exists, so a shortened name would show
    // up here as a false hit.
    EXPECT_FALSE(FileExists(T(kept + "BEYOND")));
    EXPECT_EQ(OpenAnswer(T(kept + "BEYOND")), 2);
    EXPECT_TRUE(FileExists(T(kept + "LONGER")));
    EXPECT_TRUE(FileExists(T(kept)));
    // As long as `kept` and different only in its 79th character, so the comparison has to reach
    // the last one.
    EXPECT_FALSE(FileExists(T(std::string(78, 'A') + "B")));
    FileMode = 2;
    // Leaves the folder before it is deleted, so later tests do not run in a folder that is gone.
    ASSERT_EQ(chdir(previous), 0);
    std::system((std::string("rm -rf ") + folder).c_str());
}
