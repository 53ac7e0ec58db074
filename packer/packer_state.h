// The packer's module-level state, read and set by its stages.
#pragma once
#include <cstdint>

#include "runtime.h"
#include "short_text.h"

extern ShortText ProgName;      // the program to pack, upper-cased; later the result's name
extern ShortText ExtText;       // last three characters of ProgName
extern bool IsExe;
extern bool IsCom;
extern ShortText ArchiverPath;  // where LHARC.EXE was found; only checked for
extern ShortText HiddenName;
extern ShortText BaseName;
extern ShortText CommandLine;
extern std::int32_t OriginalSize;
extern std::int32_t CompressedSize;
extern std::int16_t RunStatus;
extern std::int16_t ParamIndex;  // next parameter to copy into the launcher batch
extern ByteFile WorkFile;
extern TextFile BatchFile;

// Stages and the driver's routines.
void ShowBanner();
void ShowUsage();
[[noreturn]] void FatalError(const ShortText& line1, const ShortText& line2);
bool IsSelfExtracting();
void WriteLauncherBatch();   // measure, hide, write the batch
[[noreturn]] void BuildArchive();  // archive, clean up, report, end
