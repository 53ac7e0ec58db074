// Definitions of the shared module-level state; plain data, zero at start.
#include "checker_state.h"

bool ConvertRequested;
bool ListRequested;
bool TestRequested;
bool SubfoldersRequested;
bool ExitStatusRequested;
bool RecordsRequested;
bool ScanRequested;
ShortText StubNameAt130;
ShortText StubNameAt98;
ShortText CurrentFileName;
ByteFile CurrentFile;
std::uint16_t ArchiveOffset;
bool SearchFailed;
bool VerdictShown;
bool ConversionFailed;
std::uint8_t SharedBlock[kBatchPreviewBytes];
ScanTally Tally;
std::uint32_t CurrentFileSize;
