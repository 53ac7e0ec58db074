// Refuses a program that the archiver has already made self-extracting.
#include "packer_state.h"
#include "sfx_layout.h"

namespace {

ByteFile probeFile;
HeaderBuffer probeHeader;

}  // namespace

bool IsSelfExtracting()
{
    AssignFile(probeFile, ProgName);
    ResetFile(probeFile);
    bool packed = LocateArchive(probeFile, probeHeader) != 0;
    CloseFile(probeFile);
    return packed;
}
