// The byte files' read cache: every answer is the plain file's, in fewer
// DOS calls; a failure is reported as the operation it belongs to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host_internal.h"
#include "runtime.h"
#include "test_support.h"

namespace {

std::string Pattern(std::size_t size)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return data;
}

struct TempFile {
    std::string path;
    explicit TempFile(const std::string& data, const char* tag)
        : path(TempPath(std::string("cache-") + tag))
    {
        std::ofstream(path, std::ios::binary) << data;
    }
    ~TempFile() { unlink(path.c_str()); }
    std::string Contents() const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

struct Step {
    std::uint32_t position;
    std::uint16_t count;
};

// The bytes and counts a run of seeks and reads gives, with or without a cache.
std::vector<std::string> Reads(const std::string& path, const std::vector<Step>& steps,
                               std::uint8_t* cache, std::uint16_t cacheSize)
{
    ByteFile file;
    AssignFile(file, T(path));
    if (cache != nullptr) UseReadCache(file, cache, cacheSize);
    FileMode = dos::kAccessRead;
    ResetFile(file);
    std::vector<std::string> out;
    for (const Step& step : steps) {
        std::vector<std::uint8_t> buffer(step.count + 1, 0xEE);
        SeekFile(file, step.position);
        std::uint16_t got = ReadBlock(file, buffer.data(), step.count);
        out.push_back(std::to_string(got) + ":" +
                      std::string(reinterpret_cast<char*>(buffer.data()), got));
    }
    CloseFile(file);
    return out;
}

// Reads through a 512-byte cache with the second DOS call failing; the
// report goes to `out`.
[[noreturn]] void ReadWithFailingSecondCall(const std::string& path, const std::string& out)
{
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    static std::uint8_t cache[512];
    ByteFile f;
    AssignFile(f, T(path));
    UseReadCache(f, cache, sizeof cache);
    FileMode = dos::kAccessRead;
    ResetFile(f);
    // The first fill is call 1, the second (past the cache) fails.
    setenv("SFX_FAULT", "call=2,error=5", 1);
    char name[] = "unit_tests";
    char* argv[] = {name, nullptr};
    host::StartFaults(1, argv);
    std::uint8_t buffer[22];
    SeekFile(f, 100);
    ReadBlock(f, buffer, sizeof buffer);
    SeekFile(f, 10000);
    ReadBlock(f, buffer, sizeof buffer);
    std::exit(0);
}

}  // namespace

TEST(ReadCache, AnswersAsThePlainFileDoes)
{
    struct Case {
        const char* what;
        std::size_t size;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"reads across the cache's edge", 1000, {{60, 10}, {58, 12}, {120, 20}, {125, 10}}},
        {"a seek past the end reads nothing", 300, {{5000, 10}, {10, 4}, {400, 1}}},
        {"a file shorter than the first block", 40, {{10, 20}, {30, 20}, {0, 64}, {39, 5}}},
        {"a read larger than the cache", 1000, {{3, 200}, {900, 200}}},
        {"the fields near the start, then far headers",
         5000,
         {{130, 13}, {98, 13}, {1290, 22}, {1312, 12}, {4000, 22}, {4022, 12}, {4998, 22}}},
        {"backwards and at the very end", 256, {{255, 1}, {0, 1}, {256, 1}, {128, 128}}},
    };
    // A small cache, and one larger than a far fill of 512 bytes.
    static std::uint8_t cache[4096];
    for (std::uint16_t cacheSize : {std::uint16_t{64}, std::uint16_t{4096}}) {
        for (const Case& c : cases) {
            TempFile file(Pattern(c.size), "answers");
            EXPECT_EQ(Reads(file.path, c.steps, cache, cacheSize),
                      Reads(file.path, c.steps, nullptr, 0))
                << c.what << ", cache of " << cacheSize;
        }
    }
    const Case far[] = {
        {"far headers and their names",
         40000,
         {{1290, 22}, {6000, 22}, {6022, 13}, {6500, 22}, {6510, 30}, {30000, 22}, {39990, 22}}},
        {"a far read, then reading on past its fill",
         20000,
         {{9000, 22}, {9022, 600}, {9622, 3000}, {12622, 4000}, {16000, 5000}}},
        {"a far read larger than a far fill", 20000, {{9000, 600}, {9600, 22}, {5000, 4096}}},
        {"far reads near the end", 8300, {{8000, 22}, {8290, 22}, {8299, 5}, {8300, 1}}},
    };
    for (const Case& c : far) {
        TempFile file(Pattern(c.size), "far");
        EXPECT_EQ(Reads(file.path, c.steps, cache, sizeof cache),
                  Reads(file.path, c.steps, nullptr, 0))
            << c.what;
    }
}

// The member walk's reads, as the file calls log them: the first block
// whole, a header far from it (and its name) by one fill up to the file's
// next 4 KB edge (at least 512 bytes), data read on from such a fill by
// whole blocks again.
TEST(ReadCache, AFarHeaderTakesASmallFillAndReadingOnAWholeOne)
{
    TempFile file(Pattern(40000), "fills");
    std::string log = file.path + ".log";
    setenv("SFX_FAULT", "count", 1);
    setenv("SFX_FAULT_LOG", log.c_str(), 1);
    char name[] = "unit_tests";
    char* argv[] = {name, nullptr};
    host::StartFaults(1, argv);
    static std::uint8_t cache[4096];
    Reads(file.path,
          {{130, 13},
           {1290, 22},
           {1312, 13},
           {9000, 22},
           {9022, 13},
           {9035, 4000},
           {21000, 22},
           {21022, 13},
           {21035, 100}},
          cache, sizeof cache);
    host::FaultsArmed = false;
    unsetenv("SFX_FAULT");
    unsetenv("SFX_FAULT_LOG");
    std::ifstream in(log);
    std::vector<std::string> reads;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string program, process, number, service, word, count;
        words >> program >> process >> number >> service;
        while (words >> word)
            if (word.rfind("count=", 0) == 0) count = word.substr(6);
        if (service == "ReadAt") reads.push_back(count);
    }
    unlink(log.c_str());
    // 9000 up to the edge at 12288; reading on from 9035 past it, a whole
    // block; 21000 up to 24576, the name and what follows within it.
    EXPECT_EQ(reads, (std::vector<std::string>{"4096", "3288", "4096", "3576"}));
}

TEST(ReadCache, TheFirstReadAnswersTheFieldsAndBothHeaderPositions)
{
    TempFile file(Pattern(3000), "first");
    std::string log = file.path + ".log";
    setenv("SFX_FAULT", "count", 1);
    setenv("SFX_FAULT_LOG", log.c_str(), 1);
    char name[] = "unit_tests";
    char* argv[] = {name, nullptr};
    host::StartFaults(1, argv);
    static std::uint8_t cache[4096];
    Reads(file.path, {{130, 13}, {98, 13}, {1290, 22}, {1322, 22}, {1312, 13}}, cache,
          sizeof cache);
    host::FaultsArmed = false;
    unsetenv("SFX_FAULT");
    unsetenv("SFX_FAULT_LOG");
    // Each line: program, process, call number, service, ...
    std::ifstream in(log);
    std::vector<std::string> services;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string program, process, number, service;
        words >> program >> process >> number >> service;
        services.push_back(service);
    }
    unlink(log.c_str());
    EXPECT_EQ(services, (std::vector<std::string>{"Open", "ReadAt", "Close"}));
}

TEST(ReadCache, AReadErrorInTheMiddleIsReportedAsTheRead)
{
    TempFile file(Pattern(20000), "error");
    std::string out = file.path + ".out";
    EXPECT_EXIT(ReadWithFailingSecondCall(file.path, out), ::testing::ExitedWithCode(5), "");
    std::ifstream in(out);
    std::string report((std::istreambuf_iterator<char>(in)), {});
    unlink(out.c_str());
    EXPECT_EQ(report, "Runtime error 005 at 0003:0000.\r\n");
}

TEST(ReadCache, WritesAndReadsMixedInAFileOpenForBoth)
{
    TempFile file(Pattern(600), "mixed");
    static std::uint8_t cache[256];
    ByteFile f;
    AssignFile(f, T(file.path));
    UseReadCache(f, cache, sizeof cache);
    FileMode = dos::kAccessReadWrite;
    ResetFile(f);
    std::uint8_t buffer[8];
    SeekFile(f, 10);
    ASSERT_EQ(ReadBlock(f, buffer, 4), 4);  // the cache now holds the start
    const std::uint8_t fresh[4] = {'N', 'E', 'W', '!'};
    SeekFile(f, 12);
    WriteBlock(f, fresh, sizeof fresh);  // over cached bytes
    SeekFile(f, 10);
    ASSERT_EQ(ReadBlock(f, buffer, 8), 8);
    std::string expected = Pattern(600).substr(10, 2) + "NEW!" + Pattern(600).substr(16, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), expected);
    // A write past the end makes the file longer, and a read sees it.
    SeekFile(f, 600);
    WriteBlock(f, fresh, sizeof fresh);
    SeekFile(f, 598);
    EXPECT_EQ(ReadBlock(f, buffer, 8), 6);
    EXPECT_EQ(FileSizeOf(f), 604u);
    // Reads and writes continue from where the last one ended.
    SeekFile(f, 0);
    WriteBlock(f, fresh, 2);
    ASSERT_EQ(ReadBlock(f, buffer, 2), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), Pattern(600).substr(2, 2));
    CloseFile(f);
    std::string after = file.Contents();
    EXPECT_EQ(after.substr(0, 2), "NE");
    EXPECT_EQ(after.substr(12, 4), "NEW!");
    EXPECT_EQ(after.substr(600), "NEW!");
}
