// What the archiver's stages share with its driver.
#pragma once
#include <cstdint>

#include "short_text.h"

// A refusal: the line, then the end of the run with exit code 1.
[[noreturn]] void Refuse(const ShortText& line);
[[noreturn]] void Refuse(const char* text, const ShortText& name);

// While a member is packed: `done` of its `total` bytes are coded. Shown on
// a screen or terminal only, rewritten in place.
void ShowProgress(std::uint32_t done, std::uint32_t total);
