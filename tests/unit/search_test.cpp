// The platform's directory search: each record carries its own search, as
// the DTA does on DOS, so that searches through two records interleave
// without taking each other's place.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos_services.h"
#include "host_control.h"
#include "test_support.h"

namespace {

struct Folder {
    std::string path;
    explicit Folder(const std::vector<std::string>& names)
    {
        path = NewTempFolder("search");
        for (const std::string& name : names) std::ofstream(path + "/" + name) << name;
    }
    ~Folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// One call: FindFirst (with a pattern) or FindNext on record `which`, and
// what it must give: a name, or an error when `name` is empty.
struct Call {
    int which;
    const char* pattern;  // nullptr: FindNext
    const char* name;
    std::uint16_t error;
};

struct Case {
    const char* what;
    std::vector<Call> calls;
};

TEST(Search, TwoRecordsKeepTwoSearches)
{
    Folder folder({"A1.TXT", "A2.TXT", "A3.TXT", "B1.TXT", "B2.TXT"});
    ASSERT_FALSE(folder.path.empty());
    const std::string a = folder.path + "/A*.TXT";
    const std::string b = folder.path + "/B*.TXT";
    const std::string none = folder.path + "/C*.TXT";
    const std::vector<Case> cases = {
        {"interleaved step by step",
         {{0, a.c_str(), "A1.TXT", 0},
          {1, b.c_str(), "B1.TXT", 0},
          {0, nullptr, "A2.TXT", 0},
          {1, nullptr, "B2.TXT", 0},
          {0, nullptr, "A3.TXT", 0},
          {1, nullptr, "", dos::kErrNoMoreFiles},
          {0, nullptr, "", dos::kErrNoMoreFiles},
          {1, nullptr, "", dos::kErrNoMoreFiles}}},
        {"a second search begun and ended inside the first",
         {{0, a.c_str(), "A1.TXT", 0},
          {1, b.c_str(), "B1.TXT", 0},
          {1, nullptr, "B2.TXT", 0},
          {1, nullptr, "", dos::kErrNoMoreFiles},
          {0, nullptr, "A2.TXT", 0},
          {0, nullptr, "A3.TXT", 0},
          {0, nullptr, "", dos::kErrNoMoreFiles}}},
        {"the same pattern twice, each from its start",
         {{0, a.c_str(), "A1.TXT", 0},
          {0, nullptr, "A2.TXT", 0},
          {1, a.c_str(), "A1.TXT", 0},
          {0, nullptr, "A3.TXT", 0},
          {1, nullptr, "A2.TXT", 0}}},
        {"a record searched again starts afresh; the other goes on",
         {{0, a.c_str(), "A1.TXT", 0},
          {1, b.c_str(), "B1.TXT", 0},
          {0, b.c_str(), "B1.TXT", 0},
          {1, nullptr, "B2.TXT", 0},
          {0, nullptr, "B2.TXT", 0}}},
        {"a search that finds nothing leaves the other alone",
         {{0, a.c_str(), "A1.TXT", 0},
          {1, none.c_str(), "", dos::kErrNoMoreFiles},
          {0, nullptr, "A2.TXT", 0},
          {1, nullptr, "", dos::kErrNoMoreFiles}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dos::FindRecord records[2];
        for (std::size_t i = 0; i < c.calls.size(); ++i) {
            const Call& call = c.calls[i];
            dos::FindRecord& record = records[call.which];
            std::uint16_t answer = call.pattern != nullptr
                                       ? dos::FindFirst(T(call.pattern), 0, record)
                                       : dos::FindNext(record);
            SCOPED_TRACE("call " + std::to_string(i + 1));
            if (*call.name != 0) {
                ASSERT_EQ(answer, 0);
                EXPECT_EQ(S(record.name), call.name);
                EXPECT_EQ(record.size, std::string(call.name).size());
            } else {
                EXPECT_EQ(answer, call.error);
            }
        }
    }
}

// What each entry of a folder comes back as: its name and attribute, in
// order, for one search of "*.*".
std::vector<std::pair<std::string, std::uint8_t>> Listing(const std::string& folder,
                                                          std::uint8_t mask)
{
    std::vector<std::pair<std::string, std::uint8_t>> found;
    dos::FindRecord record;
    for (std::uint16_t answer = dos::FindFirst(T((folder + "/*.*").c_str()), mask, record);
         answer == 0; answer = dos::FindNext(record))
        found.emplace_back(S(record.name), record.attribute);
    return found;
}

// A walk's look for folders (the link mark asked for) marks a link to a
// folder and still gives the plain files, by their entries; any other search
// gives the link as a folder and each file with its size.
TEST(Search, AFolderWalkMarksLinksAndStillGivesFiles)
{
    Folder folder({"A.COM", "Z.TXT"});
    ASSERT_FALSE(folder.path.empty());
    std::filesystem::create_directory(folder.path + "/SUB");
    std::filesystem::create_directory_symlink(folder.path + "/SUB", folder.path + "/LINK");
    using Found = std::vector<std::pair<std::string, std::uint8_t>>;
    const std::uint8_t walk = dos::kAttrFolder | dos::kAttrHostLink;
    EXPECT_EQ(Listing(folder.path, walk), (Found{{"A.COM", dos::kAttrArchive},
                                                 {"LINK", dos::kAttrFolder | dos::kAttrHostLink},
                                                 {"SUB", dos::kAttrFolder},
                                                 {"Z.TXT", dos::kAttrArchive}}));
    EXPECT_EQ(Listing(folder.path, dos::kAttrFolder), (Found{{"A.COM", dos::kAttrArchive},
                                                             {"LINK", dos::kAttrFolder},
                                                             {"SUB", dos::kAttrFolder},
                                                             {"Z.TXT", dos::kAttrArchive}}));
    dos::FindRecord record;
    ASSERT_EQ(dos::FindFirst(T((folder.path + "/*.TXT").c_str()), 0, record), 0);
    EXPECT_EQ(S(record.name), "Z.TXT");
    EXPECT_EQ(record.size, 5u);
}

// A search's entries are given back when a record reaches its end: a walk
// over a tree of folders holds the searches of the levels it stands in, not
// one per folder it has passed. A copy of a record taken before the end goes
// on by itself; a record that ended keeps answering with its end.
TEST(Search, AnEndedSearchIsGivenBack)
{
    Folder folder({"A1.TXT", "A2.TXT", "B1.TXT"});
    ASSERT_FALSE(folder.path.empty());
    const std::string a = folder.path + "/A*.TXT";
    const std::size_t before = host::SearchesUnderWay();

    dos::FindRecord record;
    ASSERT_EQ(dos::FindFirst(T(a.c_str()), 0, record), 0);
    EXPECT_EQ(host::SearchesUnderWay(), before + 1);
    dos::FindRecord copy = record;
    ASSERT_EQ(dos::FindNext(record), 0);
    EXPECT_EQ(S(record.name), "A2.TXT");
    ASSERT_EQ(dos::FindNext(copy), 0);
    EXPECT_EQ(S(copy.name), "A2.TXT");
    EXPECT_EQ(dos::FindNext(record), dos::kErrNoMoreFiles);
    EXPECT_EQ(host::SearchesUnderWay(), before);
    EXPECT_EQ(dos::FindNext(record), dos::kErrNoMoreFiles);
    EXPECT_EQ(dos::FindNext(copy), dos::kErrNoMoreFiles);

    // A search that finds nothing holds nothing.
    EXPECT_EQ(dos::FindFirst(T((folder.path + "/C*.TXT").c_str()), 0, record),
              dos::kErrNoMoreFiles);
    EXPECT_EQ(host::SearchesUnderWay(), before);

    // A thousand searches, each run to its end, one folder listed each time
    // (with its subfolder look, as a walk does), leave none behind.
    for (int i = 0; i < 1000; ++i) {
        dos::FindRecord files;
        dos::FindRecord folders;
        for (std::uint16_t answer = dos::FindFirst(T(a.c_str()), 0, files); answer == 0;
             answer = dos::FindNext(files)) {}
        const std::string all = folder.path + "/*.*";
        for (std::uint16_t answer =
                 dos::FindFirst(T(all.c_str()), dos::kAttrFolder | dos::kAttrHostLink, folders);
             answer == 0; answer = dos::FindNext(folders)) {}
    }
    EXPECT_EQ(host::SearchesUnderWay(), before);
}

// The host keeps the folder it listed last, open, for the next search of it
// (a walk's look for subfolders) and for opening what it found. Whatever
// changed in the folder since, by this process or another, the next search
// sees; a found file opens with its own bytes.
TEST(Search, AFolderListedAgainShowsItsChanges)
{
    Folder folder({"A.COM", "B.COM"});
    ASSERT_FALSE(folder.path.empty());
    // Only a folder whose times have settled is listed once for two searches.
    std::filesystem::create_directory(folder.path + "/OLD");
    sleep(3);
    using Found = std::vector<std::pair<std::string, std::uint8_t>>;
    const std::uint8_t walk = dos::kAttrFolder | dos::kAttrHostLink;
    EXPECT_EQ(Listing(folder.path, dos::kAttrFolder), (Found{{"A.COM", dos::kAttrArchive},
                                                             {"B.COM", dos::kAttrArchive},
                                                             {"OLD", dos::kAttrFolder}}));

    dos::FindRecord record;
    ASSERT_EQ(dos::FindFirst(T((folder.path + "/*.COM").c_str()), 0, record), 0);
    EXPECT_EQ(S(record.name), "A.COM");
    dos::Handle handle = 0;
    ASSERT_EQ(dos::Open(T((folder.path + "/A.COM").c_str()), dos::kAccessRead, handle), 0);
    char bytes[16] = {};
    std::uint16_t got = 0;
    ASSERT_EQ(dos::Read(handle, bytes, sizeof bytes, got), 0);
    EXPECT_EQ(std::string(bytes, got), "A.COM");
    EXPECT_EQ(dos::Close(handle), 0);

    // Another process's change, then this one's own.
    std::filesystem::create_directory(folder.path + "/NEW");
    EXPECT_EQ(Listing(folder.path, walk), (Found{{"A.COM", dos::kAttrArchive},
                                                 {"B.COM", dos::kAttrArchive},
                                                 {"NEW", dos::kAttrFolder},
                                                 {"OLD", dos::kAttrFolder}}));
    ASSERT_EQ(dos::Erase(T((folder.path + "/B.COM").c_str())), 0);
    ASSERT_EQ(dos::Create(T((folder.path + "/C.COM").c_str()), handle), 0);
    EXPECT_EQ(dos::Close(handle), 0);
    EXPECT_EQ(Listing(folder.path, walk), (Found{{"A.COM", dos::kAttrArchive},
                                                 {"C.COM", dos::kAttrArchive},
                                                 {"NEW", dos::kAttrFolder},
                                                 {"OLD", dos::kAttrFolder}}));
    // A file that has gone since the search is not opened through the folder.
    ASSERT_EQ(dos::FindFirst(T((folder.path + "/*.COM").c_str()), 0, record), 0);
    std::filesystem::remove(folder.path + "/A.COM");
    EXPECT_EQ(dos::Open(T((folder.path + "/A.COM").c_str()), dos::kAccessRead, handle),
              dos::kErrFileNotFound);
}

}  // namespace
