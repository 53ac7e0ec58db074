// A strict -lh5-/-lh6-/-lh7- decoder for the tests: it refuses every
// stream a careful reader could refuse (incomplete or oversubscribed trees,
// counts past their tables, a distance before the data or past the window,
// an empty block, data left over), so that the archiver's output is held to
// the format and not only to what one reader tolerates.
#pragma once
#include <cstddef>
#include <cstdint>

enum class LhDecodeResult { Ok, BadTree, BadCount, BadDistance, EmptyBlock, ShortInput, LongInput };

// `dictionaryBits`: 13, 15 or 16. `blocks` receives the number of blocks.
LhDecodeResult DecodeLh(const std::uint8_t* in, std::size_t inSize, unsigned dictionaryBits,
                        std::uint8_t* out, std::size_t outSize, unsigned& blocks);
