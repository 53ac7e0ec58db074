// The request a program answers before its own work: run without
// parameters, or with the platform's help or version switch first
// (dos::RequestOf), it shows its usage, and for the version its version
// line too, and ends.
#pragma once

// Returns when the command line asks for neither. Otherwise shows the usage
// (`showUsage`), for the version then `lineEndsBefore` line ends and the
// line `versionWords` + `release`, and ends the run with exit code 0.
void AnswerProgramRequest(void (*showUsage)(), unsigned lineEndsBefore, const char* versionWords,
                          const char* release);
