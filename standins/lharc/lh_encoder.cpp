// The member is coded stretch by stretch (kStretch bytes): its positions
// enter the hash chains, then it is parsed under the code lengths the
// symbols so far would get (the first stretch, which has none, under
// guessed lengths and then again under those its parse gives), and its
// symbols join the store. When the store is full, and at the
// end, the stored symbols are cut into blocks by cost and written; a last
// block of no more than half the store stays behind to grow with what
// follows.
#include "lh_encoder.h"

#include "bit_writer.h"
#include "block_coder.h"
#include "block_split.h"
#include "encoder_state.h"
#include "lharc_state.h"
#include "match_finder.h"
#include "optimal_parse.h"
#include "symbol_store.h"

// Zero-initialised: no constructor runs before main on DOS.
EncoderState Encoder;

namespace {

static_assert(kStretch + 2 <= kLoadAhead, "a stretch and its hash bytes load at once");

constexpr std::uint32_t kModelCodes = 256;  // stored codes enough to base the lengths on

void WriteBlocks(std::uint32_t from, std::uint32_t to, const LhMethod& method)
{
    BlockCounts& counts = Encoder.coder.trialCounts;
    CountRange(from, to, counts);
    WriteBlockHead(counts, method);
    StoreReader reader;
    StartReading(reader, from, to);
    Symbol symbol{};
    while (ReadSymbol(reader, symbol)) WriteSymbol(symbol.c, symbol.p);
}

// Writes the stored symbols as blocks; unless `last`, keeps back the final
// block when it is small enough to grow.
void FlushStore(const LhMethod& method, bool last)
{
    std::uint32_t count = StoredCount();
    if (count == 0) return;
    unsigned blocks = ChooseBlocks(count, method, Encoder.coder.ends);
    std::uint32_t keepFrom = count;
    if (!last && blocks > 1 && count - Encoder.coder.ends[blocks - 2] <= kStoreCapacity / 2) {
        keepFrom = Encoder.coder.ends[blocks - 2];
        --blocks;
    }
    std::uint32_t from = 0;
    for (unsigned b = 0; b < blocks; ++b) {
        WriteBlocks(from, Encoder.coder.ends[b], method);
        from = Encoder.coder.ends[b];
    }
    DropFront(keepFrom);
    CountRange(0, StoredCount(), Encoder.coder.storedCounts);
}

}  // namespace

bool ReserveLhEncoder(const LhMethod& method, std::uint32_t size, bool narrow)
{
    if (!ReserveMatchFinder(method.maxDistance, size, narrow)) return false;
    if (ReserveSymbolStore(size)) return true;
    ReleaseMatchFinder();
    return false;
}

void ReleaseLhEncoder()
{
    ReleaseSymbolStore();
    ReleaseMatchFinder();
}

bool PackLh(ByteFile& input, std::uint32_t size, const LhMethod& method, ByteFile* output,
            std::uint32_t limit, LhOutcome& outcome)
{
    StartInput(input, size);
    BitsStart(output, limit);
    ClearStore();
    ClearCounts(Encoder.coder.storedCounts);
    DefaultModel(Encoder.coder.model);
    std::uint32_t reach = size == 0 ? 0 : size - 1;
    bool first = true;
    std::uint32_t start = 0;
    for (;;) {
        std::uint32_t end = LoadInput(start, start + kStretch + 2);
        unsigned n = end - start < kStretch ? static_cast<unsigned>(end - start) : kStretch;
        if (n == 0) break;
        unsigned have =
            end - start < kStretch + 2 ? static_cast<unsigned>(end - start) : kStretch + 2;
        GetInput(start, Encoder.coder.bytes, have);
        InsertPositions(start, start + n, Encoder.coder.bytes, end);

        if (Encoder.coder.storedCounts.codes >= kModelCodes)
            ModelFromCounts(Encoder.coder.storedCounts, method, reach, Encoder.coder.model);
        if (first) {
            ParseStretch(start, n, Encoder.coder.bytes, method, Encoder.coder.model);
            Encoder.coder.trialCounts = Encoder.coder.storedCounts;
            TakeParse(Encoder.coder.bytes, Encoder.coder.trialCounts, false);
            ModelFromCounts(Encoder.coder.trialCounts, method, reach, Encoder.coder.model);
            RenewSearch(start, start + n);
        }
        ParseStretch(start, n, Encoder.coder.bytes, method, Encoder.coder.model);
        if (StoredCount() + n > kStoreCapacity) FlushStore(method, false);
        TakeParse(Encoder.coder.bytes, Encoder.coder.storedCounts, true);
        if (BitsOver()) return false;
        first = false;
        start += n;
        ShowProgress(start, size);
    }
    FlushStore(method, true);
    outcome.packed = BitsFinish();
    if (BitsOver()) return false;
    outcome.original = start;
    outcome.crc = InputCrc();
    return true;
}
