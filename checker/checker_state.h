// SFXPROBE's module-level state that more than one of its files reads or
// sets: the driver's switch, the file the search found and the member walk
// examines, and the archive offset the conversion copies from. A variable
// that one file alone uses lives in that file.
#pragma once
#include <cstdint>

#include "runtime.h"
#include "short_text.h"

extern bool ConvertRequested;      // /C was given (driver; read by the walk)
extern ShortText CurrentFileName;  // directory prefix + found name (search)
extern ByteFile CurrentFile;       // opened by the walk, closed by the search
extern std::uint16_t ArchiveOffset;  // 1290 or 1322 (walk; read by the conversion)
extern bool SearchFailed;          // a search could not look (search; read by the driver)

// The driver (checker_driver.cpp).
void ShowBanner();
void ShowUsage();
void ShowRejection();
// The stages: search, walk, conversion.
void SearchFiles(const ShortText& pattern);      // file_search.cpp
void ExamineFile();                              // member_walk.cpp
void ConvertToLzh(const ShortText& fileName);    // lzh_conversion.cpp
