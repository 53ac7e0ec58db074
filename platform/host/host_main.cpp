// The host programs' entry: builds the DOS view of the process, then runs
// the program.
#include "host_internal.h"

int main(int argc, char** argv)
{
    host::StartEnvironment(argc, argv);
    ProgramMain();
    dos::Exit(0);
}
