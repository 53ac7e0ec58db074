// What the checker keeps at namespace scope beside its run (checker_state.h
// says why); plain data, zero at start.
#include "checker_state.h"

ByteFile CurrentFile;
std::uint8_t SharedBlock[kBatchPreviewBytes];
