// The stages after the checks are not built yet: the run ends here.
#include "packer_state.h"

void WriteLauncherBatch() {}

void BuildArchive() { Halt(0); }
