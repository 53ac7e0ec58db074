// A file's DOS date and time on the host: the modification time in local
// time, cut to two seconds, held to 1980 ... 2107, and set back through
// the same time zone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "host_internal.h"
#include "test_support.h"

namespace {

// Central Europe and the US east coast, with their summer times, written out
// so that no zone database is needed.
constexpr const char* kUtc = "UTC0";
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";

// Runs the test under a time zone and puts the old one back.
class InZone {
public:
    explicit InZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~InZone()
    {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

struct Clock {
    int year, month, day, hour, minute, second;
};

dos::DateTime Packed(const Clock& c)
{
    return {static_cast<std::uint16_t>((c.hour << 11) | (c.minute << 5) | (c.second / 2)),
            static_cast<std::uint16_t>(((c.year - 1980) << 9) | (c.month << 5) | c.day)};
}

std::string Shown(const dos::DateTime& s)
{
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", 1980 + (s.date >> 9),
                  (s.date >> 5) & 15, s.date & 31, s.time >> 11, (s.time >> 5) & 63,
                  (s.time & 31) * 2);
    return text;
}

constexpr Clock kFirst{1980, 1, 1, 0, 0, 0};
constexpr Clock kLast{2107, 12, 31, 23, 59, 58};

TEST(FileDate, HostTimeAsDosDateAndTime)
{
    struct Case {
        const char* zone;
        std::int64_t seconds;  // since 1970 (UTC)
        Clock expected;
        const char* why;
    };
    const Case cases[] = {
        {kUtc, 981173107, {2001, 2, 3, 4, 5, 6}, "an odd second goes down to the even one"},
        {kUtc, 981173106, {2001, 2, 3, 4, 5, 6}, "an even second stays"},
        {kBerlin, 981173107, {2001, 2, 3, 5, 5, 6}, "winter in Berlin: one hour on"},
        {kBerlin, 993988801, {2001, 7, 1, 14, 0, 0}, "summer in Berlin: two hours on"},
        {kNewYork, 993988801, {2001, 7, 1, 8, 0, 0}, "summer in New York: four hours back"},
        {kUtc, 315532800, kFirst, "the first moment DOS holds"},
        {kUtc, 315532799, kFirst, "a second before 1980: the first moment"},
        {kBerlin, 315532800 - 3600, kFirst, "midnight of 1980 in Berlin"},
        {kBerlin, 315532800 - 3601, kFirst, "before 1980 in Berlin"},
        {kNewYork, 315532800, kFirst, "1 January 1980 in London is still 1979 in New York"},
        {kUtc, 0, kFirst, "1970"},
        {kUtc, -86400 * 365, kFirst, "before 1970"},
        {kUtc, INT64_MIN, kFirst, "before any calendar"},
        {kUtc, 4354819199, kLast, "the last second of 2107: down to the even one"},
        {kUtc, 4354819200, kLast, "2108: the last moment DOS holds"},
        {kNewYork, 4354819200, {2107, 12, 31, 19, 0, 0}, "2108 in London is 2107 in New York"},
        {kUtc, INT64_MAX, kLast, "past any calendar"},
        // Sunday 29 March 2026, 01:30 UTC: Berlin has just gone from 02:00 to 03:00.
        {kBerlin, 1774747800, {2026, 3, 29, 3, 30, 0}, "after the spring change"},
        // Sunday 25 October 2026, 00:30 UTC: 02:30 for the first time in Berlin.
        {kBerlin, 1792888200, {2026, 10, 25, 2, 30, 0}, "the hour that comes twice, first"},
        {kBerlin, 1792888200 + 3600, {2026, 10, 25, 2, 30, 0}, "the hour that comes twice, again"},
    };
    for (const Case& c : cases) {
        InZone zone(c.zone);
        dos::DateTime got = host::DosDateTimeOf(c.seconds);
        EXPECT_EQ(Shown(got), Shown(Packed(c.expected))) << c.why;
        EXPECT_EQ(got.time, Packed(c.expected).time) << c.why;
        EXPECT_EQ(got.date, Packed(c.expected).date) << c.why;
    }
}

TEST(FileDate, DosDateAndTimeAsHostTime)
{
    struct Case {
        const char* zone;
        Clock clock;
        std::int64_t expected;
        const char* why;
    };
    const Case cases[] = {
        {kUtc, {2001, 2, 3, 4, 5, 6}, 981173106, "UTC"},
        {kBerlin, {2001, 2, 3, 5, 5, 6}, 981173106, "winter in Berlin"},
        {kBerlin, {2001, 7, 1, 14, 0, 0}, 993988800, "summer in Berlin"},
        {kNewYork, {2001, 7, 1, 8, 0, 0}, 993988800, "summer in New York"},
        {kUtc, kFirst, 315532800, "the first moment"},
        {kUtc, {2107, 12, 31, 23, 59, 58}, 4354819198, "the last moment"},
        {kUtc, {1999, 13, 1, 0, 0, 0}, 946684800, "a month 13 carries into the next year"},
    };
    for (const Case& c : cases) {
        InZone zone(c.zone);
        EXPECT_EQ(host::HostTimeOf(Packed(c.clock)), c.expected) << c.why;
    }
}

// Whatever the zone, a DOS date and time set on the host reads back the
// same, through every hour of a year with both changes of the clocks.
TEST(FileDate, EveryDosTimeOfAYearReadsBackAsSet)
{
    for (const char* name : {kUtc, kBerlin, kNewYork}) {
        InZone zone(name);
        int mismatches = 0;
        for (int day = 0; day < 366; ++day) {
            for (int hour = 0; hour < 24; ++hour) {
                struct tm noon {};
                noon.tm_year = 2024 - 1900;
                noon.tm_mday = 1 + day;  // mktime carries it into its month
                noon.tm_hour = 12;
                noon.tm_isdst = -1;
                std::time_t t = mktime(&noon);
                struct tm local;
                localtime_r(&t, &local);
                dos::DateTime stamp =
                    Packed({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, hour, 17, 42});
                dos::DateTime back = host::DosDateTimeOf(host::HostTimeOf(stamp));
                // The hour the clocks skip in spring is no local time: no
                // file's modification time reads as one.
                bool skipped = (std::string(name) == kBerlin && local.tm_mon == 2 &&
                                local.tm_mday == 31 && hour == 2) ||
                               (std::string(name) == kNewYork && local.tm_mon == 2 &&
                                local.tm_mday == 10 && hour == 2);
                if (!skipped && (back.time != stamp.time || back.date != stamp.date)) {
                    ++mismatches;
                    ADD_FAILURE() << name << ": " << Shown(stamp) << " reads back as "
                                  << Shown(back);
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << name;
    }
}

struct Scratch {
    std::string path = TempPath("date");
    Scratch() { close(open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644)); }
    ~Scratch() { unlink(path.c_str()); }
};

// The services themselves, on a real file: what fstat and futimens see.
TEST(FileDate, ServicesReadAndSetTheModificationTime)
{
    InZone zone(kBerlin);
    Scratch file;
    // A known access time, which the set must leave alone.
    struct timespec times[2] = {{1000000000, 0}, {981173107, 500000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.path.c_str(), times, 0), 0);

    dos::Handle handle = 0;
    ASSERT_EQ(dos::Open(T(file.path), dos::kAccessReadWrite, handle), 0);
    dos::DateTime got{};
    ASSERT_EQ(dos::GetFileDateTime(handle, got), 0);
    EXPECT_EQ(Shown(got), "2001-02-03 05:05:06");  // the half second goes as well

    const dos::DateTime summer = Packed({2001, 7, 1, 14, 0, 0});
    ASSERT_EQ(dos::SetFileDateTime(handle, summer), 0);
    ASSERT_EQ(dos::GetFileDateTime(handle, got), 0);
    EXPECT_EQ(Shown(got), Shown(summer));
    ASSERT_EQ(dos::Close(handle), 0);

    struct stat st;
    ASSERT_EQ(stat(file.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 993988800);
    EXPECT_EQ(st.st_mtim.tv_nsec, 0);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000);

    // A handle that is not open: DOS's invalid handle, for both.
    EXPECT_EQ(dos::GetFileDateTime(handle, got), dos::kErrInvalidHandle);
    EXPECT_EQ(dos::SetFileDateTime(handle, summer), dos::kErrInvalidHandle);
}

}  // namespace
