// Runs one command line through the command interpreter named by COMSPEC,
// with the memory above the heap given back to DOS for the child's run.
#pragma once
#include <cstdint>

#include "short_text.h"

// Statuses besides 0 (ran) and DOS error codes of a failed start.
constexpr std::int16_t kNoSaveArea = -1;
constexpr std::int16_t kShrinkRefused = -2;
constexpr std::int16_t kGrowRefused = -3;
constexpr std::int16_t kTooLittleReleased = -4;
// The child ran and reported a failure: a non-zero exit code, or it was
// broken off. An interpreter that passes back 0 whatever ran never gives it.
constexpr std::int16_t kChildFailed = -5;

// The least release worth a start: 20000 bytes, in paragraphs.
constexpr std::uint16_t kLeastRelease = 20000 / 16;
constexpr std::uint16_t kStackMargin = 1000;
constexpr unsigned kMaxInterpreterPath = 127;
constexpr unsigned kMaxCommandTail = 127;

std::int16_t RunCommand(const ShortText& command);
// INT 21h 4Ah on the program's own block; `size` receives DOS's answer.
bool ResizeProgramBlock(std::uint16_t& size);
