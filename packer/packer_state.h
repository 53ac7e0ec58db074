// The packer's module-level state that more than one of its files reads or
// sets, and the routines the driver and the stages share. A variable that
// one file alone uses lives in that file.
#pragma once
#include <cstdint>

#include "runtime.h"
#include "short_text.h"

extern ShortText ProgName;      // the program to pack, upper-cased; later the result's name
extern ShortText HiddenName;
extern ShortText BaseName;
extern std::int32_t OriginalSize;
extern std::int16_t ParamIndex;  // next parameter to copy into the launcher batch
extern ByteFile WorkFile;        // measures, renames and erases files

// The error block, then the end of the run (packer_state.cpp).
[[noreturn]] void FatalError(const ShortText& line1, const ShortText& line2);

// The driver (packer_driver.cpp).
void ShowBanner();
void ShowUsage();
// The stages, in the order the driver calls them.
bool IsSelfExtracting();           // already_packed.cpp
void WriteLauncherBatch();         // launcher_batch.cpp: measure, hide, write the batch
[[noreturn]] void BuildArchive();  // archive_build.cpp: archive, clean up, report, end
