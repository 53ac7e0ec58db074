// Helpers shared by the unit tests.
#pragma once
#include <string>

#include "short_text.h"

inline ShortText T(const std::string& s)
{
    return MakeText(s.data(), static_cast<unsigned>(s.size()));
}

inline std::string S(const ShortText& t)
{
    return std::string(reinterpret_cast<const char*>(t.ch), t.len);
}
