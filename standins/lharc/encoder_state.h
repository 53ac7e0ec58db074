// The encoder's working state, gathered in one plain structure so that what
// lives between calls, and who owns each buffer, is written in one place.
// One zero-initialised instance (Encoder): no constructor runs, on DOS it
// sits in the image's zeroed data. The stages still to be gathered here keep
// their own file-level variables for now.
#pragma once
#include <cstdint>

#include "block_coder.h"
#include "block_split.h"
#include "dos_services.h"
#include "lh_format.h"
#include "match_finder.h"
#include "optimal_parse.h"
#include "runtime.h"

// The packed stream's bits on their way to the file (bit_writer.cpp).
struct BitStream {
    static constexpr unsigned kBufferSize = 512;
    std::uint8_t buffer[kBufferSize];  // whole bytes waiting for one write
    unsigned used;                     // bytes of `buffer` filled
    ByteFile* target;                  // null: the stream is only counted
    std::uint32_t limit;               // the stream must stay below this size
    std::uint32_t flushed;             // bytes counted out of the buffer
    std::uint32_t pending;             // bits not yet a whole byte, highest first
    unsigned pendingCount;             // how many of `pending` are in use
    bool over;                         // the limit was reached: nothing more is written
};

// The Huffman trees of the block being sized or written (block_coder.cpp).
struct BlockTrees {
    std::uint8_t cLength[kNc];  // literal and length codes
    std::uint16_t cCode[kNc];
    std::uint8_t tLength[kNt];  // the code that codes cLength
    std::uint16_t tCode[kNt];
    std::uint8_t pLength[kMaxNp];  // distance codes
    std::uint16_t pCode[kMaxNp];
    std::uint16_t tCount[kNt];  // T symbols counted while cLength is walked
    std::uint32_t tExtraBits;   // of the runs' lengths, counted with the T symbols
};

// One buffer of kTransferSize bytes for every plain copy between a file and
// far memory. Its users never overlap in time:
// - the match finder, while a stretch is loaded (file bytes on their way into
//   the window), while its chain entries are gathered before one far move
//   (between loading and parsing), and while far tables are cleared at the
//   start of a member;
// - the archive writer, while a stored member is copied (no coding runs);
// - the self-extracting writer, while the archive is copied after the stub
//   (after every member is written).
// A new user must fit between these, not inside one of them.
constexpr unsigned kTransferSize = 4096;

// One stretch's parse (optimal_parse.cpp). Per position of the stretch: the
// cheapest cost to reach it and the step that does (length - 1, 0 for a
// literal; the distance). After the parse the steps are turned around to
// lead forward from each chosen position.
struct StretchParse {
    std::uint16_t cost[kStretch + 1];
    std::uint8_t stepLength[kStretch + 1];
    std::uint16_t stepDistance[kStretch + 1];
    unsigned parsed;             // positions of the last parse, for TakeParse
    Match matches[kMaxMatches];  // what the match finder gives for one position
    std::uint16_t weight[kNc];   // symbol weights a cost model's lengths are built from
};

// The symbols of the stretches parsed so far, in far memory until they are
// cut into blocks (symbol_store.cpp). Three bytes a symbol: a match's length
// - 3 and its p; a literal's byte and the p no match has (distances stay
// below 64 KB).
struct SymbolStore {
    static constexpr unsigned kSymbolBytes = 3;
    static constexpr unsigned kBatch = 128;  // symbols moved per far copy
    bool reserved;                           // `store` is a heap block of ours
    dos::Linear store;
    std::uint32_t storeBytes;
    std::uint32_t count;                         // symbols in far memory
    std::uint8_t staged[kBatch * kSymbolBytes];  // new symbols, before one far copy
    unsigned stagedCount;
    std::uint8_t readBuffer[kBatch * kSymbolBytes];  // a reader's batch, fetched at once
};

// What the member's coder keeps from stretch to stretch (lh_encoder.cpp).
struct StretchCoder {
    std::uint8_t bytes[kStretch + 2];  // the stretch and the two bytes its last hashes need
    BlockCounts storedCounts;          // of the symbols in the store
    BlockCounts trialCounts;           // the store's and one trial parse's
    std::uint32_t ends[kMaxBlocks];    // where the chosen blocks end, in stored symbols
    CostModel model;                   // the code lengths the next parse is costed with
};

// The window, its hash chains and the member being read (match_finder.cpp).
// The three far blocks are heap blocks of ours while `reserved`.
struct MatchWindow {
    bool reserved;
    dos::Linear text;   // the window's bytes, textSize of them
    dos::Linear chain;  // chainBytes / 2 16-bit entries
    dos::Linear heads;  // one 16-bit entry a hash
    std::uint32_t textSize;
    std::uint32_t chainBytes;
    std::uint32_t chainMask;   // a position's slot: position & chainMask
    std::uint32_t keepBehind;  // the window: bytes kept before the position coded

    ByteFile* source;  // the member's file, read as the window needs it
    std::uint32_t sourceLeft;
    std::uint32_t inputEnd;        // member position just past the last byte to read
    std::uint32_t textBase;        // member position of text[0]
    std::uint32_t filled;          // member position just past the bytes read
    bool ended;                    // nothing more to read
    std::uint16_t crc;             // of the bytes read so far
    std::uint32_t candidatesLeft;  // the search budget left to the stretch
    std::uint32_t stretchEnd;
};

struct EncoderState {
    BitStream bits;
    BlockTrees trees;
    StretchParse parse;
    SymbolStore symbols;
    StretchCoder coder;
    MatchWindow match;
    std::uint8_t transfer[kTransferSize];
};

extern EncoderState Encoder;
