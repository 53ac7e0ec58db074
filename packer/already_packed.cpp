// Refuses a program that the archiver has already made self-extracting.
#include "packer_state.h"
#include "sfx_layout.h"

namespace {

HeaderBuffer probeHeader;

}  // namespace

bool IsSelfExtracting()
{
    AssignFile(WorkFile, ProgName);
    ResetFile(WorkFile);
    bool packed = LocateArchive(WorkFile, probeHeader) != 0;
    CloseFile(WorkFile);
    return packed;
}
