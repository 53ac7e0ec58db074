// The self-extractor stub, built from standins/sfxstub and embedded here.
#pragma once
#include <cstdint>

#include "archiver_contract.h"

// The archive follows the stub at once in the COM form.
constexpr unsigned kStubSize = kComArchiveOffset;
extern const std::uint8_t kStubImage[kStubSize];
