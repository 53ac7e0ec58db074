// Refuses a program that the archiver has already made self-extracting.
#include "packer_state.h"
#include "sfx_layout.h"

namespace {

HeaderBuffer probeHeader;

}  // namespace

bool IsSelfExtracting(PackerRun* run)
{
    AssignFile(run->workFile, run->progName);
    ResetFile(run->workFile);
    bool packed = LocateArchive(run->workFile, probeHeader) != 0;
    CloseFile(run->workFile);
    return packed;
}
