// The release build's file-call faults: none. SFX_FAULT and SFX_FAULT_LOG
// mean nothing to an installed program; the controls of host_faults.cpp
// are linked into the test build alone.
#include "host_internal.h"

namespace host {

bool FaultsArmed;

void StartFaults(int, char**) {}

std::uint16_t CountFileCall(FileService, const ShortText*, long, unsigned, const ShortText*)
{
    return 0;
}

}  // namespace host
