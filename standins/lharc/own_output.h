// The one file a run of the archiver writes (the archive of command A, the
// program of command S). It is made new, never over a file that is there,
// and every end of the run but the planned one erases it again, while it is
// still the file this run made: no cut archive or program stays behind, and
// nothing that was there before, or came under the name since, is touched.
#pragma once
#include "runtime.h"

// Creates `file` (assigned) when its name is free; false when it is taken.
bool CreateOwnOutput(ByteFile& file);
// Closes the finished file; it stays.
void KeepOwnOutput(ByteFile& file);
