// The host programs' entry: builds the DOS view of the process, then runs
// the program, with the test faults armed when the environment asks.
#include "host_internal.h"

int main(int argc, char** argv)
{
    host::StartEnvironment(argc, argv);
    host::StartFaults(argc, argv);
    ProgramMain();
}
