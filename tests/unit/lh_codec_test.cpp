// The archiver's -lh5- family encoder: its Huffman code lengths, its
// single-symbol trees, where it cuts blocks, and whole members round-tripped
// through the strict decoder of lh_decoder.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bit_writer.h"
#include "block_coder.h"
#include "block_split.h"
#include "huffman.h"
#include "lh_decoder.h"
#include "lh_encoder.h"
#include "lharc_state.h"
#include "lzh_writer.h"
#include "optimal_parse.h"
#include "pack_support.h"
#include "runtime.h"
#include "symbol_store.h"
#include "test_support.h"

// The archiver's progress display, defined by its main file there; here
// the progress is recorded.

namespace {
// Pairs of done and total in the order reported. Every encoding adds to it, so a test that looks
// at it must clear it first.
std::vector<std::pair<std::uint32_t, std::uint32_t>> progressSeen;
}  // namespace

// Stands outside the unnamed namespaces because the encoder's calls must be able to link to it.
void ShowProgress(std::uint32_t done, std::uint32_t total)
{
    progressSeen.emplace_back(done, total);
}

namespace {

// The standard fixes the numbers mt19937 gives for a seed but not those of its distributions, so
// the tests take raw draws and reduce them with % and shifts. The data is then the same with every
// library.
struct Rng {
    explicit Rng(unsigned seed) : engine(seed) {}
    unsigned operator()() { return static_cast<unsigned>(engine()); }
    std::mt19937 engine;
};

// Adds up the share of the code space each length takes, in units of 1/65536: a code of l bits
// takes 2^(16-l). Lengths {1, 0, 1} give 32768 + 32768 = 65536, a complete code. Lengths must not
// exceed 16, or the shift count goes negative.
std::uint32_t Kraft(const std::vector<std::uint8_t>& lengths)
{
    std::uint32_t sum = 0;
    for (std::uint8_t l : lengths)
        if (l != 0) sum += 1u << (16 - l);
    return sum;
}

// The method's np is one more than its dictionary bits: 14 for -lh5- gives the 13 that the decoder
// expects.
unsigned DictionaryBits(const LhMethod& method) { return method.np - 1u; }

Bytes Random(unsigned seed, std::size_t size)
{
    Rng rng(seed);
    Bytes out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng() >> 24);
    return out;
}

Bytes Text(unsigned seed, std::size_t size)
{
    static const char* words[] = {"alpha ",  "beta ", "gamma ", "delta ",  "archive ",
                                  "member ", "\r\n",  "DOS ",   "window ", "block "};
    Rng rng(seed);
    Bytes out;
    while (out.size() < size) {
        const char* w = words[rng() % 10];
        out.insert(out.end(), w, w + std::char_traits<char>::length(w));
    }
    out.resize(size);
    return out;
}

// 16-bit code: instruction forms drawn with a skew, operands from a pool.
Bytes Code(unsigned seed, std::size_t size)
{
    Rng rng(seed);
    std::vector<Bytes> forms;
    for (int i = 0; i < 300; ++i) {
        Bytes f(1 + rng() % 6);
        for (auto& b : f) b = static_cast<std::uint8_t>(rng());
        forms.push_back(f);
    }
    Bytes out;
    while (out.size() < size) {
        std::uint32_t r = rng() % 1000;
        // Squaring favours the low forms: r = 500 gives 250 * 300 / 1000 = form 75, so half of all
        // draws fall on the first 75 forms. The largest r, 999, gives form 299, still inside the
        // table.
        const Bytes& f = forms[r * r / 1000 * 300 / 1000];
        out.insert(out.end(), f.begin(), f.end());
        // Two forms in five get a two-byte operand, one of only 16 * 4 = 64 values, so operands
        // repeat too.
        if (rng() % 5 < 2) {
            out.push_back(static_cast<std::uint8_t>(rng() % 16));
            out.push_back(static_cast<std::uint8_t>(0x40 + rng() % 4));
        }
    }
    out.resize(size);
    return out;
}

// The repeated unit is random, so long matches exist only at multiples of the period, which lets a
// test place them just inside or outside a window. The period must not be 0, or the loop never
// ends.
Bytes Periodic(std::size_t period, std::size_t size)
{
    Bytes unit = Random(77, period);
    Bytes out;
    while (out.size() < size) out.insert(out.end(), unit.begin(), unit.end());
    out.resize(size);
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const LhMethod* const kMethods[] = {&kLh5, &kLh6, &kLh7};

}  // namespace

TEST(Huffman, LengthsAreCompleteLimitedAndOptimalWhereKnown)
{
    struct Case {
        const char* what;
        std::vector<std::uint16_t> freq;
        std::vector<std::uint8_t> expected;  // empty: only complete and within 16 bits
    };
    std::vector<std::uint16_t> fibonacci{1, 1};
    while (fibonacci.size() < 24)
        fibonacci.push_back(static_cast<std::uint16_t>(fibonacci[fibonacci.size() - 1] +
                                                       fibonacci[fibonacci.size() - 2]));
    std::vector<std::uint16_t> wide(510, 1);
    std::vector<std::uint16_t> skewed(510);
    for (unsigned i = 0; i < 510; ++i) skewed[i] = static_cast<std::uint16_t>(i < 2 ? 30000 : 1);
    const Case cases[] = {
        {"two symbols", {5, 0, 9}, {1, 0, 1}},
        {"textbook", {1, 1, 2, 4}, {3, 3, 2, 1}},
        {"equal four", {7, 7, 7, 7}, {2, 2, 2, 2}},
        {"ties go by symbol", {3, 3, 3}, {2, 2, 1}},
        // Unlimited, the rarest pair would take 23 bits.
        {"fibonacci deeper than 16", fibonacci, {}},
        {"510 equal: 8 and 9 bits", wide, {}},
        {"two common, 508 rare", skewed, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> lengths(c.freq.size(), 99);
        unsigned used =
            BuildCodeLengths(c.freq.data(), static_cast<unsigned>(c.freq.size()), lengths.data());
        unsigned nonzero = 0;
        for (unsigned i = 0; i < c.freq.size(); ++i) {
            EXPECT_LE(lengths[i], 16u);
            EXPECT_EQ(lengths[i] == 0, c.freq[i] == 0);
            nonzero += c.freq[i] != 0;
        }
        EXPECT_EQ(used, nonzero);
        EXPECT_EQ(Kraft(lengths), 1u << 16);
        if (!c.expected.empty()) {
            EXPECT_EQ(lengths, c.expected);
        }
    }
    // Limiting costs the fibonacci set little over the unlimited code:
    // 16 bits at most, rarer symbols never shorter than commoner ones.
    std::vector<std::uint8_t> lengths(fibonacci.size());
    BuildCodeLengths(fibonacci.data(), static_cast<unsigned>(fibonacci.size()), lengths.data());
    for (unsigned i = 1; i < fibonacci.size(); ++i) EXPECT_GE(lengths[i - 1], lengths[i]);
    EXPECT_EQ(lengths.front(), 16);
}

TEST(Huffman, FewerThanTwoSymbolsGiveNoLengths)
{
    for (const std::vector<std::uint16_t>& freq :
         {std::vector<std::uint16_t>{0, 0, 0}, std::vector<std::uint16_t>{0, 12, 0}}) {
        std::vector<std::uint8_t> lengths(freq.size(), 99);
        unsigned used = BuildCodeLengths(freq.data(), 3, lengths.data());
        // The lengths are all 0 for no symbol and for one, so only the returned count tells the
        // caller which it is.
        EXPECT_EQ(used, freq[1] != 0 ? 1u : 0u);
        EXPECT_EQ(lengths, (std::vector<std::uint8_t>{0, 0, 0}));
    }
}

TEST(Huffman, CanonicalCodes)
{
    // Shorter codes first, then by symbol: B=0, A=10, C=110, D=111.
    const std::uint8_t lengths[] = {2, 1, 3, 3, 0};
    std::uint16_t codes[5];
    // Going to a longer code adds one and shifts left: after B = 0 comes (0 + 1) << 1 = 10, then
    // (10 + 1) << 1 = 110, and the next of the same length is 111. Codes stand in the low bits.
    // The fifth symbol has length 0 and its code is not checked.
    BuildCodes(lengths, 5, codes);
    EXPECT_EQ(codes[0], 0b10);
    EXPECT_EQ(codes[1], 0b0);
    EXPECT_EQ(codes[2], 0b110);
    EXPECT_EQ(codes[3], 0b111);
}

// A block of `c` codes, each the symbol (c, p), as the writer writes it.
Bytes OneBlock(const std::vector<std::pair<unsigned, unsigned>>& symbols, const LhMethod& method)
{
    std::string path = TempPath("block");
    ByteFile file{};
    AssignFile(file, T(path));
    RewriteFile(file);
    BitsStart(&file, 1u << 30);
    BlockCounts counts{};
    ClearCounts(counts);
    // All symbols are counted before the first is written, since the block's head carries the
    // trees and these depend on the counts of the whole block.
    for (auto [c, p] : symbols) CountSymbol(counts, c, p);
    std::uint32_t bits = BlockBits(counts, method);
    // Must come before any WriteSymbol, which is given no counts and depends on the codes set up
    // here.
    WriteBlockHead(counts, method);
    for (auto [c, p] : symbols) WriteSymbol(c, p);
    std::uint32_t bytes = BitsFinish();
    CloseFile(file);
    // The predicted bits, rounded up to whole bytes, must equal what was written: 52 bits make 7
    // bytes.
    EXPECT_EQ(bytes, (bits + 7) / 8);
    Bytes out = ReadFile(path);
    std::remove(path.c_str());
    return out;
}

TEST(BlockCoder, SingleSymbolTreesAreWrittenInTheirShortForm)
{
    // Three literals 'A': count 3; T tree "0, 0" (5 bits each); C tree
    // "0, 65" (9 bits each); P tree "0, 0" (4 bits each for -lh5-); no code
    // bits at all. 16 + 10 + 18 + 8 = 52 bits: 65 lands in bits 35-43.
    Bytes block = OneBlock({{'A', 0}, {'A', 0}, {'A', 0}}, kLh5);
    // The 65 is 001000001 in 9 bits. Its first five bits end the fifth byte, giving 0x04, and the
    // remaining 0001 begin the sixth, giving 0x10. The last 4 bits are padding.
    const Bytes expected = {0x00, 0x03, 0x00, 0x00, 0x04, 0x10, 0x00};
    EXPECT_EQ(block, expected);
    std::uint8_t out[3];
    unsigned blocks = 0;
    EXPECT_EQ(DecodeLh(block.data(), block.size(), 13, out, 3, blocks), LhDecodeResult::Ok);
    EXPECT_EQ(Bytes(out, out + 3), Bytes(3, 'A'));

    // One match symbol repeated: C and P trees both single; -lh7-'s P count
    // field is 5 bits. Data 'x' then 4 times (length 10, distance 1).
    std::vector<std::pair<unsigned, unsigned>> symbols = {{'x', 0}};
    // A match of length n is symbol 256 + n - 3, so length 10 is 263, and the second number is the
    // distance less one. Output is 1 + 4 * 10 = 41 bytes.
    for (int i = 0; i < 4; ++i) symbols.push_back({256 + 10 - 3, 0});
    Bytes mixed = OneBlock(symbols, kLh7);
    std::uint8_t run[41];
    EXPECT_EQ(DecodeLh(mixed.data(), mixed.size(), 16, run, 41, blocks), LhDecodeResult::Ok);
    EXPECT_EQ(Bytes(run, run + 41), Bytes(41, 'x'));
}

TEST(BlockCoder, BitsMatchWhatIsWritten)
{
    // Blocks of every tree shape: counted bits equal written bits
    // (OneBlock checks), and the strict decoder reads each.
    Rng rng(5);
    for (unsigned alphabet : {2u, 3u, 20u, 256u}) {
        for (bool matches : {false, true}) {
            SCOPED_TRACE(alphabet * 2 + matches);
            std::vector<std::pair<unsigned, unsigned>> symbols;
            Bytes expected;
            for (int i = 0; i < 3000; ++i) {
                // Waits for more than 300 bytes of output, because distances go up to 300 and must
                // not reach back before the start.
                if (matches && expected.size() > 300 && rng() % 3 == 0) {
                    unsigned length = 3 + rng() % 254;
                    unsigned distance = 1 + rng() % 300;
                    symbols.push_back({256 + length - 3, distance - 1});
                    // Copies byte by byte, since a match may run into its own output: distance 1
                    // repeats the last byte for the whole length.
                    for (unsigned k = 0; k < length; ++k)
                        expected.push_back(expected[expected.size() - distance]);
                } else {
                    unsigned c = rng() % alphabet;
                    symbols.push_back({c, 0});
                    expected.push_back(static_cast<std::uint8_t>(c));
                }
            }
            for (const LhMethod* method : kMethods) {
                Bytes block = OneBlock(symbols, *method);
                Bytes out(expected.size());
                unsigned blocks = 0;
                EXPECT_EQ(DecodeLh(block.data(), block.size(), DictionaryBits(*method), out.data(),
                                   out.size(), blocks),
                          LhDecodeResult::Ok);
                EXPECT_EQ(out, expected);
            }
        }
    }
}

// Prices a division into blocks, given as the rising end positions; each block starts where the
// one before ended. One set of counts serves all ranges, which relies on CountRange starting it
// afresh.
std::uint32_t PartitionBits(const std::vector<std::uint32_t>& ends)
{
    std::uint32_t bits = 0;
    std::uint32_t from = 0;
    BlockCounts counts{};
    for (std::uint32_t end : ends) {
        CountRange(from, end, counts);
        bits += BlockBits(counts, kLh5);
        from = end;
    }
    return bits;
}

TEST(BlockSplit, CutsWhereTheDataChanges)
{
    // The store and the encoder's tables need their memory before the first symbol goes in. All
    // cases share it, so each clears the store.
    ASSERT_TRUE(ReserveLhEncoder(kLh5, kStoreCapacity, false));
    struct Case {
        const char* what;
        std::vector<unsigned> regimes;    // symbols per stretch; alphabets alternate
        std::vector<std::uint32_t> cuts;  // where the data changes
        std::uint32_t slack;              // how near a block end must come to each
        bool exact;                       // no other blocks
    };
    const Case cases[] = {
        {"one kind: one block", {12000}, {12000}, 0, true},
        {"shorter than two smallest blocks", {200, 200}, {400}, 0, true},
        {"two kinds", {6000, 6000}, {6000, 12000}, 8, false},
        {"three kinds", {4000, 5000, 3000}, {4000, 9000, 12000}, 8, false},
        {"uneven", {1500, 10000}, {1500, 11500}, 8, false},
        {"off the first grid", {4321, 4000}, {4321, 8321}, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearStore();
        Rng rng(9);
        // Stretches alternate between symbols 0-15 and 128-255. The two sets have nothing in
        // common, so one tree for both makes every code longer, and a cut at the change pays for
        // its extra head.
        for (unsigned r = 0; r < c.regimes.size(); ++r)
            for (unsigned i = 0; i < c.regimes[r]; ++i)
                StoreSymbol(r % 2 == 0 ? rng() % 16 : 128 + rng() % 128, 0);
        // Ends the storing; the count and the block choice below need every symbol in place.
        StoreFlush();
        std::uint32_t ends[kMaxBlocks];
        unsigned blocks = ChooseBlocks(StoredCount(), kLh5, ends);
        std::vector<std::uint32_t> chosen(ends, ends + blocks);
        if (c.exact) {
            EXPECT_EQ(chosen, c.cuts);
        }
        EXPECT_EQ(chosen.back(), StoredCount());
        // The chooser may cut more often than the data changes, so each change only needs some
        // block end nearby. The slack is added on both sides, never subtracted, because the
        // positions are unsigned and would wrap below 0.
        for (std::uint32_t cut : c.cuts) {
            bool near = false;
            for (std::uint32_t end : chosen)
                near = near || (end <= cut + c.slack && end + c.slack >= cut);
            EXPECT_TRUE(near) << "no block ends near " << cut;
        }
        // Never worse than cutting exactly where the data changes.
        EXPECT_LE(PartitionBits(chosen), PartitionBits(c.cuts));
    }
}

TEST(LhEncoder, RoundTripsEveryDataKindInEveryMethod)
{
    struct Case {
        const char* what;
        Bytes data;
    };
    const Case cases[] = {
        {"one byte", {0x41}},
        {"two bytes", {1, 2}},
        {"run of 3", Bytes(3, 'z')},
        {"run past the longest match", Bytes(70000, 0)},
        {"abc repeated", Periodic(3, 15000)},
        {"text", Text(1, 50000)},
        {"random", Random(2, 20000)},
        {"x86 code", Code(3, 60000)},
        {"a stretch and one byte", Text(14, 2049)},
        {"a run across a stretch's end",
         Concat({Random(15, 2000), Bytes(300, 7), Random(16, 2000)})},
        {"literals filling the store twice", Random(17, 40000)},
        {"just past 8 KB", Text(4, 8193)},
        {"period 8192", Periodic(8192, 30000)},
        {"period 8193", Periodic(8193, 30000)},
        {"just past 32 KB", Code(5, 32769)},
        {"period 32768", Periodic(32768, 80000)},
        {"just past 64 KB", Code(6, 65537)},
        {"period 65535", Periodic(65535, 140000)},
        {"period 65536", Periodic(65536, 140000)},
        {"larger, mixed", Concat({Text(7, 90000), Random(8, 30000), Bytes(5000, 0xFF),
                                  Code(9, 100000), Periodic(300, 20000)})},
    };
    for (const Case& c : cases) {
        for (const LhMethod* method : kMethods) {
            for (bool narrow : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + " lh" + method->id + (narrow ? " narrow" : ""));
                Packed packed = Pack(c.data, *method, 0, narrow);
                ASSERT_TRUE(packed.ok);
                EXPECT_EQ(packed.outcome.original, c.data.size());
                EXPECT_EQ(packed.outcome.packed, packed.stream.size());
                Bytes out(c.data.size());
                unsigned blocks = 0;
                EXPECT_EQ(DecodeLh(packed.stream.data(), packed.stream.size(),
                                   DictionaryBits(*method), out.data(), out.size(), blocks),
                          LhDecodeResult::Ok);
                EXPECT_TRUE(out == c.data);
            }
        }
    }
}

TEST(LhEncoder, RedundantDataPacksWellAndWiderWindowsReachFurther)
{
    // A period longer than -lh5-'s window but inside -lh6-'s: -lh6- codes the
    // repeats, -lh5- cannot.
    Bytes data = Periodic(20000, 100000);
    Packed lh5 = Pack(data, kLh5);
    Packed lh6 = Pack(data, kLh6);
    ASSERT_TRUE(lh5.ok && lh6.ok);
    // For -lh5- the data is as good as random, so hardly anything is saved.
    EXPECT_GT(lh5.stream.size(), 90000u);
    // The first 20000 random bytes cost about their own size, and the four repeats almost nothing.
    // A sixteenth and 600 bytes more allow for trees and match codes: 21850 in all.
    EXPECT_LT(lh6.stream.size(), 20000u + 20000u / 16 + 600);
    // Zeros: a literal, then the longest match over and over, one bit each
    // (391 codes), and the trees.
    Packed zeros = Pack(Bytes(100000, 0), kLh5);
    // 99999 bytes in matches of 256 need 391 codes, or 49 bytes at one bit each; 16 more are
    // allowed for the head and the trees.
    EXPECT_LT(zeros.stream.size(), 49u + 16);
}

TEST(LhEncoder, GivesUpBelowTheLimit)
{
    Bytes noise = Random(11, 30000);
    // Random bytes don't pack, so the stream would reach the limit, here the size of the data
    // itself. The encoder must report failure and stop short of that many bytes.
    Packed packed = Pack(noise, kLh6, 30000);
    EXPECT_FALSE(packed.ok);
    EXPECT_LT(packed.stream.size(), 30000u);
}

TEST(LhEncoder, ReportsItsProgressRisingToTheWhole)
{
    for (std::size_t size : {std::size_t{1}, std::size_t{1536}, std::size_t{50000}}) {
        SCOPED_TRACE(size);
        progressSeen.clear();
        Packed packed = Pack(Code(26, size), kLh7);
        ASSERT_TRUE(packed.ok);
        ASSERT_FALSE(progressSeen.empty());
        // One report a stretch at least, each further than the last.
        EXPECT_GE(progressSeen.size(), (size + kStretch - 1) / kStretch);
        // Each report must repeat the same total and go strictly further than the one before, so a
        // report given twice fails as well.
        for (std::size_t i = 0; i < progressSeen.size(); ++i) {
            EXPECT_EQ(progressSeen[i].second, size);
            if (i > 0) {
                EXPECT_GT(progressSeen[i].first, progressSeen[i - 1].first);
            }
        }
        EXPECT_EQ(progressSeen.back().first, size);
    }
}

TEST(LhEncoder, SameInputSameBytes)
{
    Bytes data = Concat({Code(12, 40000), Text(13, 40000)});
    Packed one = Pack(data, kLh7);
    // The second run starts with whatever the first left in the encoder's memory, so any leftover
    // that influences the result shows up here.
    Packed two = Pack(data, kLh7);
    EXPECT_EQ(one.stream, two.stream);
}

TEST(LzhWriter, EachMemberGetsTheWindowItsSizeNeeds)
{
    // The smallest window that reaches back over the whole member: up to
    // 8 KB -lh5-, up to 32 KB -lh6-, then -lh7-;
    // stored when that packs it no smaller. The data is that method's own
    // stream, and no memory is missing.
    struct Case {
        const char* what;
        Bytes data;
        MemberMethod method;
    };
    const Case cases[] = {
        {"8 KB of text", Text(20, 8192), MemberMethod::Lh5},
        {"8 KB and one byte", Text(23, 8193), MemberMethod::Lh6},
        {"random", Random(21, 9000), MemberMethod::Stored},
        {"period past -lh5-'s window", Periodic(20000, 32768), MemberMethod::Lh6},
        {"32 KB and one byte", Code(25, 32769), MemberMethod::Lh7},
        {"period past -lh6-'s window", Periodic(40000, 120000), MemberMethod::Lh7},
        {"code", Code(22, 50000), MemberMethod::Lh7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string inPath = TempPath("member");
        std::string archivePath = TempPath("archive");
        WriteFile(inPath, c.data);
        ByteFile archive{};
        AssignFile(archive, T(archivePath));
        RewriteFile(archive);
        std::uint32_t end = 0;
        // Starts with the wrong answer, so the check below fails unless AddMember sets it.
        bool littleMemory = true;
        MemberMethod chosen = AddMember(archive, end, T(inPath), T("M"), littleMemory);
        CloseFile(archive);
        Bytes written = ReadFile(archivePath);
        ASSERT_GE(written.size(), 25u);
        // The packed size is stored low byte first in bytes 7 to 10 of the header. The top byte is
        // widened to unsigned before its shift, as a value from 128 up would not fit a signed int.
        std::uint32_t packed = written[7] | written[8] << 8 | written[9] << 16 |
                               static_cast<std::uint32_t>(written[10]) << 24;
        EXPECT_EQ(chosen, c.method);
        EXPECT_FALSE(littleMemory);
        // The header takes 24 bytes plus the name, here the single letter M, so the data starts at
        // byte 25. A longer name in the call above would move it.
        Bytes data(written.begin() + 24 + 1, written.end());
        if (c.method == MemberMethod::Stored) {
            EXPECT_EQ(packed, c.data.size());
            EXPECT_TRUE(data == c.data);
        } else {
            const LhMethod& method = c.method == MemberMethod::Lh5   ? kLh5
                                     : c.method == MemberMethod::Lh6 ? kLh6
                                                                     : kLh7;
            // Packing the same data directly must give the same bytes, which shows that the member
            // really was coded by the expected method, whatever AddMember reports.
            Packed own = Pack(c.data, method);
            ASSERT_TRUE(own.ok);
            EXPECT_EQ(packed, own.stream.size());
            EXPECT_TRUE(data == own.stream);
        }
        std::remove(inPath.c_str());
        std::remove(archivePath.c_str());
    }
}