// SFXPROBE's module-level state, owned by the driver and read and set by the
// search, the member walk and the conversion.
#pragma once
#include <cstdint>

#include "dos_services.h"
#include "runtime.h"
#include "sfx_layout.h"
#include "short_text.h"

enum class ExtensionMode : std::uint8_t { None, Com, Exe, ComAndExe };

// Driver (checker_driver.cpp).
extern ShortText FileSpec;        // first parameter, as typed
extern ShortText Extension;       // its last three characters, upper-cased, no leading dot
extern ExtensionMode SearchMode;
extern ShortText SwitchText;      // second parameter, upper-cased and trimmed
extern bool ConvertRequested;

// Search (file_search.cpp).
extern dos::FindRecord SearchRecord;
extern ShortText DirectoryPrefix;
extern ShortText CurrentFileName;
extern ByteFile CurrentFile;

// Member walk (member_walk.cpp).
extern std::uint16_t ArchiveOffset;  // 1290 or 1322, for the conversion
extern HeaderBuffer CurrentHeader;   // fixed part of the member header last read
extern std::uint8_t NameBuffer[13];  // first 13 bytes of its name, blank-padded

void ShowBanner();
void ShowUsage();
void ShowRejection();
void SearchFiles(const ShortText& pattern);
void ExamineFile();
void ConvertToLzh(const ShortText& fileName);
