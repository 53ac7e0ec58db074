// Decodes one member of an LZH archive: -lh0- and -lz4- (stored), -lh1-
// (adaptive Huffman over a 4 KB window), -lh4- to -lh7- (static Huffman
// blocks over a 4 to 64 KB window), -lzs- and -lz5- (LZSS over a 2 or 4 KB
// ring). The member is read from a ByteFile at its data position; the bytes
// decoded go to the caller's output: written to a file, or only counted and
// checked, and their first bytes copied to a preview buffer.
//
// The state is an LzhDecoder the caller owns (plain data, zero at start, no
// constructor): the input and output buffers and the code tables, about
// 7 KB. The window lives in far memory that the caller lends through
// `window` (LzhWindowBytes of the method, 64 KB for every method at most),
// so that the near segment holds none of it.
//
// Any input ends in a result, never in a write past a buffer: cut data, a
// code table that is no prefix code, a code that no symbol has, a distance
// past the window, sizes that lie. The time a decode takes is bounded by the
// original size: each step produces at least one byte.
#pragma once
#include <cstdint>

#include "dos_services.h"
#include "runtime.h"

enum class LzhMethod : std::uint8_t { Stored, Lh1, Lh4, Lh5, Lh6, Lh7, Lzs, Lz5, Unknown };

// The method that a header's five method bytes ("-lh5-") name.
LzhMethod LzhMethodOf(const std::uint8_t* field);
// Bytes of far memory the method's window takes: 0 for stored members.
std::uint32_t LzhWindowBytes(LzhMethod method);
constexpr std::uint32_t kLzhLargestWindow = 65536;
// The largest original size a member unpacked on DOS can have: 1 MB, more
// than a DOS program can take. A header that claims more lies, and its
// member is refused before it is decoded.
constexpr std::uint32_t kLzhLargestOriginal = 1048576;

// What a member header says about its data (lzh_header.h reads it).
struct LzhMember {
    LzhMethod method;
    std::uint32_t dataPosition;  // file position of the first packed byte
    std::uint32_t packedSize;
    std::uint32_t originalSize;
    std::uint16_t crc;  // CRC-16 of the original bytes
};

enum class LzhResult : std::uint8_t {
    Ok,           // every byte decoded, the size and the CRC-16 agree
    Stopped,      // the caller's stopAfter bytes decoded; nothing checked
    CrcMismatch,  // every byte decoded, the CRC-16 differs
    DataEnds,     // the packed data ran out before the original size
    FileEnds,     // the file ended inside the packed data
    BadTable,     // a code table that is no prefix code, or a count past its table
    BadCode,      // a code that no symbol has
    BadDistance,  // a match reaching further back than the window
    UnknownMethod,
};

// Where the decoded bytes go. The caller sets the first four fields; the
// decode sets the last three.
struct LzhOutput {
    ByteFile* file;         // written in order when not null
    std::uint8_t* preview;  // the first previewSize bytes land here when not null
    std::uint16_t previewSize;
    // 0: the whole member, checked by its size and CRC; otherwise at most
    // this many bytes, unchecked (Stopped when the member holds more).
    std::uint32_t stopAfter;
    std::uint16_t previewLength;  // bytes placed in the preview
    std::uint32_t produced;       // bytes decoded and delivered
    std::uint16_t crc;            // CRC-16 of those bytes
};

constexpr unsigned kLzhInputBytes = 512;
constexpr unsigned kLzhStageBytes = 1536;
constexpr unsigned kLzhCodeSymbols = 510;   // -lh4- to -lh7- literals and lengths
constexpr unsigned kLzhCodeTableBits = 10;  // a table over a code's first 10 bits
constexpr unsigned kLzhPtSymbols = 32;  // what the pre-tree's and position tree's counts can name
constexpr unsigned kLzhPtTableBits = 8;
constexpr unsigned kLzhAdaptiveSymbols = 314;  // -lh1-: 256 bytes, lengths 3 to 60
constexpr unsigned kLzhAdaptiveNodes = 2 * kLzhAdaptiveSymbols - 1;  // 627

// A canonical prefix code beyond its lookup table: per bit length, how many
// codes it has, the first of them and where its symbols start in code order.
struct LzhLongCodes {
    std::uint16_t count[17];
    std::uint16_t first[17];
    std::uint16_t offset[17];
};

// The tables of one -lh4- to -lh7- block. The pre-tree and the position
// tree take turns in the same table: the first is done with once the code
// lengths are read.
struct LzhBlockTables {
    // Per first 10 bits: symbol | length << 10, or kLong << 10 for a longer
    // code (or none).
    std::uint16_t codeTable[1u << kLzhCodeTableBits];
    std::uint16_t codeSorted[kLzhCodeSymbols];  // symbols in code order
    LzhLongCodes codeLong;
    std::uint16_t ptTable[1u << kLzhPtTableBits];  // as codeTable, over 8 bits
    std::uint16_t ptSorted[kLzhPtSymbols];
    LzhLongCodes ptLong;
    std::uint8_t lengths[kLzhCodeSymbols];  // the code lengths while a table is read
};

// The -lh1- adaptive Huffman tree: nodes in order of weight, the root last;
// a child index of kLzhAdaptiveNodes or more is a leaf (symbol + nodes).
struct LzhAdaptiveTree {
    std::uint16_t weight[kLzhAdaptiveNodes + 1];  // plus a top that no weight passes
    std::uint16_t parent[kLzhAdaptiveNodes + kLzhAdaptiveSymbols];  // of nodes, then of leaves
    std::uint16_t child[kLzhAdaptiveNodes];  // the 0 branch; the 1 branch is child + 1
};

struct LzhDecoder {
    // Set by the caller: far memory of LzhWindowBytes(method) bytes.
    dos::Linear window;
    // Input: the packed bytes, read through `input`, and the bit reader.
    ByteFile* file;
    std::uint32_t packedLeft;  // packed bytes not yet read from the file
    std::uint16_t inputAt;     // next byte of `input`
    std::uint16_t inputHave;   // bytes `input` holds
    bool fileEnded;            // a read came back short: the file ends inside the data
    std::uint32_t bits;        // the next bits, the first at the top
    std::uint16_t bitCount;    // how many of `bits` are input
    std::uint32_t padBits;     // zero bits put behind the end of the packed data
    // Output: `staged` bytes wait in `stage` to go to the window and the
    // output; `total` counts every byte decoded.
    LzhOutput* output;
    std::uint32_t total;
    std::uint32_t wanted;  // bytes to decode
    std::uint16_t staged;
    std::uint32_t windowSize;  // a power of two
    std::uint16_t origin;      // ring index of the member's first byte
    std::uint16_t blockLeft;   // codes left in the current -lh4- to -lh7- block
    std::uint8_t input[kLzhInputBytes];
    std::uint8_t stage[kLzhStageBytes];
    union {
        LzhBlockTables block;
        LzhAdaptiveTree adaptive;
    };
};

// Decodes `member` from `archive` into `output` (its own fields reset
// first), with `decoder.window` set. The archive's position afterwards is
// unspecified. Read and write failures end the run through the run time, as
// every file operation does.
LzhResult DecodeMember(LzhDecoder& decoder, ByteFile& archive, const LzhMember& member,
                       LzhOutput& output);
