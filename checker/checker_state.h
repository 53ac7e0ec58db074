// SFXPROBE's run: one record (CheckerRun), made by the driver at the start
// and handed by pointer to each stage that reads or sets what the run knows:
// the switches, read into it once; the file the search found and the member
// walk examines; the stub's batch names the report looks for again; the
// archive offset the conversion copies from; the tally of a scan. What stays
// at namespace scope is named below and in the stages' files, each with why.
#pragma once
#include <cstdint>

#include "runtime.h"
#include "short_text.h"

struct ReportSink;

// What the scan found, for the summary and the exit status (scan_tally.cpp).
struct ScanTally {
    std::uint32_t checked;
    std::uint32_t selfExtracting;
    std::uint32_t flagged;
    std::uint32_t damaged;
    std::uint32_t converted;
    std::uint32_t unreadable;
    std::uint32_t unsearched;  // folders
};

// The letters of the switch group (checker_driver.cpp), each at most once.
struct CheckerSwitches {
    bool convert;     // C: the archive of a flagged file to NAME.LZH
    bool list;        // L: the members and the batch lines
    bool test;        // T: every member decoded and checked
    bool subfolders;  // S: the folders below the pattern's too
    bool exitStatus;  // E: the exit code tells what was found
    bool records;     // J: one JSON record per file instead of the text
};

struct CheckerRun {
    CheckerSwitches switches;
    // Any of L, T, S, E, J: the run ends with the summary, and a file that
    // cannot be opened is reported, counted and passed over instead of
    // ending the run.
    bool scan;
    bool searchFailed;  // a search could not look (search; read by the driver)
    // The "  Found" line has its verdict (walk): a file that fails to be read
    // after it is reported on a line of its own (search).
    bool verdictShown;
    bool conversionFailed;          // a fault for E's exit code (walk)
    std::uint16_t archiveOffset;    // 1290 or 1322 (walk; read by the report and the conversion)
    std::uint32_t currentFileSize;  // from its directory entry (search)
    ScanTally tally;
    const ReportSink* sink;     // the report, text or J's records (the driver's one choice)
    ShortText pattern;          // the first word, as typed (driver)
    ShortText currentFileName;  // directory prefix + found name (search)
    ShortText stubNameAt130;    // the stub's batch names (walk; read by the report)
    ShortText stubNameAt98;
};

// Kept at namespace scope, apart from the run:
// - the file examined: the driver lends it its read cache at the start, and
//   the walk, the report and the search's close all hand it to the run time
//   and the library, as the run time's own files are handed, by address;
// - one block lent to two stages that never run at once: the batch preview
//   of the list (report) and the copy buffer of the conversion, which starts
//   only once the report of its file is done. 8 KB: on DOS it is data of the
//   program's segment, not of the 4 KB stack.
extern ByteFile CurrentFile;
constexpr unsigned kBatchPreviewBytes = 8192;
constexpr unsigned kCopyBlockBytes = 1024;
extern std::uint8_t SharedBlock[kBatchPreviewBytes];

// The driver (checker_driver.cpp), and the banner the text report begins
// with (text_sink.cpp).
void ShowBanner();
void ShowUsage();
void ShowLetters();  // what the letters of the switch group do: "/? /LT"
void ShowRejection();
// The stages: search, walk, conversion.
void SearchFiles(CheckerRun* run, const ShortText& pattern);  // file_search.cpp
void ExamineFile(CheckerRun* run);                            // member_walk.cpp
// lzh_conversion.cpp: the current file's archive to the first free name. 0,
// or (in a scan, which goes on) the error that ended the conversion, which
// then leaves nothing behind; ConvertedName() is the file made, until the next call.
std::uint16_t ConvertToLzh(CheckerRun* run);
const ShortText& ConvertedName();
// The scan's reports (scan_tally.cpp): why a call failed, in words ("error
// NN" for a code without them); the end of the line or record of a file that
// could not be read; the summary; the exit code of a finished run.
ShortText ReasonText(std::uint16_t status);
void ReportUnreadable(CheckerRun* run, const ShortText& reason);
void ReportUnreadable(CheckerRun* run, const char* reason);
void ReportUnreadableCode(CheckerRun* run, std::uint16_t status);
void ShowSummary(CheckerRun* run);
std::uint8_t FinishedRunCode(const CheckerRun* run);
