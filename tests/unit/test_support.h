// Helpers shared by the unit tests.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "heap.h"
#include "host_control.h"
#include "short_text.h"

inline ShortText T(const std::string& s)
{
    return MakeText(s.data(), static_cast<unsigned>(s.size()));
}

inline std::string S(const ShortText& t)
{
    return std::string(reinterpret_cast<const char*>(t.ch), t.len);
}

// The emulated program memory afresh (host_control.h), and the run time's
// heap over it.
inline void ResetProgramMemory(std::uint16_t memoryTop = 0xA000, std::uint16_t stackFree = 0x7000)
{
    host::ResetMemory(memoryTop, stackFree);
    ResetHeap();
}

// The one place the unit tests name their temporary files and folders: under
// /tmp, with the process id and a tag, so that runs side by side never meet.
inline std::string TempPath(const std::string& tag)
{
    return "/tmp/sfx-unit-" + std::to_string(::getpid()) + "-" + tag;
}

// A new, empty folder of the tests' own (mkdtemp); empty on failure.
inline std::string NewTempFolder(const std::string& tag)
{
    std::string pattern = "/tmp/sfx-unit-" + tag + "-XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}
