// SFXPROBE's module-level state that more than one of its files reads or
// sets: the driver's switches, the file the search found and the member walk
// examines, the stub's batch names the report looks for again, and the
// archive offset the conversion copies from. A variable
// that one file alone uses lives in that file.
#pragma once
#include <cstdint>

#include "runtime.h"
#include "short_text.h"

extern bool ConvertRequested;        // /C was given (driver; read by the walk)
extern bool ListRequested;           // L in the switch group (driver; read by the report)
extern bool TestRequested;           // T in the switch group (driver; read by the walk and report)
extern ShortText CurrentFileName;    // directory prefix + found name (search)
extern ByteFile CurrentFile;         // opened by the walk, closed by the search
extern std::uint16_t ArchiveOffset;  // 1290 or 1322 (walk; read by the conversion)
extern ShortText StubNameAt130;      // the stub's batch names (walk; read by the report)
extern ShortText StubNameAt98;
extern bool SearchFailed;  // a search could not look (search; read by the driver)

// The driver (checker_driver.cpp).
void ShowBanner();
void ShowUsage();
void ShowRejection();
// The stages: search, walk, conversion.
void SearchFiles(const ShortText& pattern);    // file_search.cpp
void ExamineFile();                            // member_walk.cpp
void ConvertToLzh(const ShortText& fileName);  // lzh_conversion.cpp
// The list and the test behind a verdict; true when the test found damage.
bool ReportMembers();  // member_report.cpp
