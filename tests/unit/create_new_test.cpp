// Creating a file only where its name is free (dos::CreateNew, and the run
// time's CreateNewFile over it): whatever stands under the name, a file, a
// folder or a link, is answered with 80 and left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "dos_services.h"
#include "runtime.h"
#include "test_support.h"

namespace {

// A scratch folder that lasts for one test. A test that makes a file under a new name must add
// that name to the destructor's list, or the folder is not empty and stays behind.
struct Folder {
    std::string path = TempPath("create-new");
    Folder() { mkdir(path.c_str(), 0755); }
    ~Folder()
    {
        // DIR/KEEP comes before DIR because remove() takes a folder only once it is empty. Names
        // the test never made fail to be removed, and that is ignored.
        for (const char* name : {"NEW.BIN", "OLD.BIN", "LINK.BIN", "DIR/KEEP", "DIR"})
            remove((path + "/" + name).c_str());
        rmdir(path.c_str());
    }
    std::string Name(const char* name) const { return path + "/" + name; }
    std::string Contents(const char* name) const
    {
        std::ifstream in(Name(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST(CreateNew, MakesAFreeNameAndRefusesEveryTakenOne)
{
    Folder folder;
    std::ofstream(folder.Name("OLD.BIN")) << "the user's";
    mkdir(folder.Name("DIR").c_str(), 0755);
    std::ofstream(folder.Name("DIR/KEEP")) << "k";
    // The target is relative to the link's own folder, so the link leads to the existing OLD.BIN.
    symlink("OLD.BIN", folder.Name("LINK.BIN").c_str());

    struct Case {
        const char* name;
        std::uint16_t answer;
    } cases[] = {{"OLD.BIN", dos::kErrFileExists},
                 {"DIR", dos::kErrFileExists},
                 {"LINK.BIN", dos::kErrFileExists},
                 {"NEW.BIN", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dos::Handle handle = 0;
        EXPECT_EQ(dos::CreateNew(T(folder.Name(c.name)), handle), c.answer);
        if (c.answer == 0) {
            std::uint16_t written = 0;
            EXPECT_EQ(dos::Write(handle, "new", 3, written), 0);
            EXPECT_EQ(dos::Close(handle), 0);
        }
    }
    EXPECT_EQ(folder.Contents("OLD.BIN"), "the user's");
    EXPECT_EQ(folder.Contents("DIR/KEEP"), "k");
    EXPECT_EQ(folder.Contents("NEW.BIN"), "new");
    struct stat st;
    // lstat looks at the link itself; stat would follow it and describe OLD.BIN, hiding whether
    // the link is still there.
    ASSERT_EQ(lstat(folder.Name("LINK.BIN").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(CreateNew, TheRunTimeAnswersATakenNameAndOpensAFreeOne)
{
    Folder folder;
    std::ofstream(folder.Name("OLD.BIN")) << "the user's";
    // One ByteFile serves both halves, so a refused creation must leave it closed and fit to be
    // assigned again.
    ByteFile file;
    AssignFile(file, T(folder.Name("OLD.BIN")));
    EXPECT_EQ(CreateNewFile(file), dos::kErrFileExists);
    EXPECT_FALSE(file.open);
    AssignFile(file, T(folder.Name("NEW.BIN")));
    ASSERT_EQ(CreateNewFile(file), 0);
    EXPECT_TRUE(file.open);
    WriteBlock(file, "abc", 3);
    CloseFile(file);
    EXPECT_EQ(folder.Contents("NEW.BIN"), "abc");
    EXPECT_EQ(folder.Contents("OLD.BIN"), "the user's");
}

}  // namespace
