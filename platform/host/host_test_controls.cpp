// The test controls of host_control.h over the emulated memory and the
// environment. Linked into the test build alone: the installed programs
// carry none of them.
#include "host_control.h"
#include "host_internal.h"

namespace host {

void SetStackFree(std::uint16_t bytes) { EmulatedMemory.stackFree = bytes; }
void RefuseNextResize() { EmulatedMemory.refuseResize = true; }
void LeaveNextChildResident() { EmulatedMemory.childResident = true; }
const StartRecord& LastStart() { return EmulatedMemory.lastStart; }
void UseEnvironment(const std::string& block) { EnvironmentCopy = block; }

}  // namespace host
