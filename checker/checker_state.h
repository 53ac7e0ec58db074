// SFXPROBE's module-level state that more than one of its files reads or
// sets: the driver's switches, the file the search found and the member walk
// examines, the stub's batch names the report looks for again, and the
// archive offset the conversion copies from. A variable
// that one file alone uses lives in that file.
#pragma once
#include <cstdint>

#include "runtime.h"
#include "short_text.h"

extern bool ConvertRequested;     // /C was given (driver; read by the walk)
extern bool ListRequested;        // L in the switch group (driver; read by the report)
extern bool TestRequested;        // T in the switch group (driver; read by the walk and report)
extern bool SubfoldersRequested;  // S: the folders below the pattern's too (driver; search)
extern bool ExitStatusRequested;  // E: the exit code tells what was found (driver)
extern bool RecordsRequested;     // J: one JSON record per file instead of text
// Any of L, T, S, E, J: the run ends with the summary, and a file that cannot
// be opened is reported, counted and passed over instead of ending the run.
extern bool ScanRequested;
extern ShortText CurrentFileName;    // directory prefix + found name (search)
extern ByteFile CurrentFile;         // opened by the walk, closed by the search
extern std::uint16_t ArchiveOffset;  // 1290 or 1322 (walk; read by the conversion)
extern ShortText StubNameAt130;      // the stub's batch names (walk; read by the report)
extern ShortText StubNameAt98;
extern bool SearchFailed;  // a search could not look (search; read by the driver)
// The "  Found" line has its verdict (walk): a file that fails to be read
// after it is reported on a line of its own (search).
extern bool VerdictShown;
// A conversion failed (walk): a fault for E's exit code.
extern bool ConversionFailed;
// One block lent to two stages that never run at once: the batch preview of
// the list (report) and the copy buffer of the conversion, which starts only
// once the report of its file is done.
constexpr unsigned kBatchPreviewBytes = 8192;
constexpr unsigned kCopyBlockBytes = 1024;
extern std::uint8_t SharedBlock[kBatchPreviewBytes];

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
extern ScanTally Tally;
// The size of the entry the search found, from its directory entry (search).
extern std::uint32_t CurrentFileSize;

// The driver (checker_driver.cpp).
void ShowBanner();
void ShowUsage();
void ShowLetters();  // what the letters of the switch group do: "/? /LT"
void ShowRejection();
// The stages: search, walk, conversion.
void SearchFiles(const ShortText& pattern);  // file_search.cpp
void ExamineFile();                          // member_walk.cpp
// lzh_conversion.cpp: CurrentFileName's archive to the first free name. 0,
// or (in a scan, which goes on) the error that ended the conversion, which
// then leaves nothing behind; ConvertedName() is the file made, until the next call.
std::uint16_t ConvertToLzh();
const ShortText& ConvertedName();
// The list and the test behind a verdict; true when the test found damage.
bool ReportMembers();  // member_report.cpp
// The scan's reports (scan_tally.cpp): why a call failed, in words ("error
// NN" for a code without them); the end of the line or record of a file that
// could not be read; the summary; the exit code of a finished run.
ShortText ReasonText(std::uint16_t status);
void ReportUnreadable(const ShortText& reason);
void ReportUnreadable(const char* reason);
void ReportUnreadableCode(std::uint16_t status);
void ShowSummary();
std::uint8_t FinishedRunCode();
