// Definitions of the shared module-level state; plain data, zero at start.
#include "checker_state.h"

bool ConvertRequested;
ShortText CurrentFileName;
ByteFile CurrentFile;
std::uint16_t ArchiveOffset;
bool SearchFailed;
