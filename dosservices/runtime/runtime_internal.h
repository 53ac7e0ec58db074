// Shared by the run time's own files only.
#pragma once
#include <cstdint>

#include "dos_services.h"
#include "runtime.h"

// Ends the run with the I/O failure report when `error` is not 0.
void CheckIo(std::uint16_t error, IoOp op);
// Writes all `count` bytes or ends the run: a short write is a full disk.
void WriteAllOrFail(dos::Handle handle, const void* bytes, std::uint16_t count, IoOp op);
// Writes what the console holds back for standard output, ignoring a failure:
// the failure report comes next whatever happens.
void FlushConsoleQuietly();
